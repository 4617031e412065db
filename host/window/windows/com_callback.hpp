#pragma once
// COM callbacks without WRL (mingw-w64 has none): one small class that
// implements a WebView2 handler interface by calling a function. Handlers
// are reference-counted like any COM object; `make_callback` hands out one
// reference, which the registering call takes over (release it afterwards).
#include <windows.h>

#include <atomic>
#include <functional>
#include <utility>

namespace qelva::host::win {

template <typename Interface, const IID& interface_id, typename... Args>
class Callback final : public Interface {
public:
    explicit Callback(std::function<HRESULT(Args...)> call) : call_(std::move(call)) {}

    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID id, void** out) override {
        if (!out) return E_POINTER;
        if (IsEqualIID(id, IID_IUnknown) || IsEqualIID(id, interface_id)) {
            *out = static_cast<Interface*>(this);
            AddRef();
            return S_OK;
        }
        *out = nullptr;
        return E_NOINTERFACE;
    }
    ULONG STDMETHODCALLTYPE AddRef() override { return ++references_; }
    ULONG STDMETHODCALLTYPE Release() override {
        const ULONG left = --references_;
        if (left == 0) delete this;
        return left;
    }
    HRESULT STDMETHODCALLTYPE Invoke(Args... args) override { return call_(args...); }

private:
    std::atomic<ULONG> references_{1};
    std::function<HRESULT(Args...)> call_;
};

// A COM pointer that releases what it holds.
template <typename T>
class ComPtr {
public:
    ComPtr() = default;
    ComPtr(const ComPtr&) = delete;
    ComPtr& operator=(const ComPtr&) = delete;
    ~ComPtr() { reset(); }
    void reset(T* p = nullptr) {
        if (p_) p_->Release();
        p_ = p;
    }
    // Shares `p`, taking a reference of its own.
    void share(T* p) {
        if (p) p->AddRef();
        reset(p);
    }
    T** put() {
        reset();
        return &p_;
    }
    T* get() const { return p_; }
    T* operator->() const { return p_; }
    explicit operator bool() const { return p_ != nullptr; }

private:
    T* p_ = nullptr;
};

}  // namespace qelva::host::win
