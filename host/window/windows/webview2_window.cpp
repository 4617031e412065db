// The Windows window: one Win32 window with a WebView2 web view. This file is
// only glue; what it glues is shared with the Linux window:
//   - content: every request is answered from memory (serve.hpp), those of
//     the page's origin (windows_window.hpp) with the embedded files, all
//     others with "not found", so nothing is loaded from outside the program;
//   - the page may open only its own content (navigation_rules.hpp); new
//     windows, downloads and permissions are refused;
//   - the command channel travels over web messages in channel.hpp's
//     envelope and is answered by the shared dispatch (channel_dispatch.hpp);
//     commands run on threads of their own and come back to the window
//     through its message queue.
//
// The WebView2 runtime is a part of Windows that may be missing (older or
// trimmed installations): then a message box says what to install and the
// run fails. WebView2Loader.dll, which finds the runtime, ships beside the
// program and is loaded from there by its full path.
#include <windows.h>

#include <shlobj.h>
#include <shlwapi.h>

#include <atomic>
#include <cstdio>
#include <thread>

#include "WebView2.h"
#include "host/window/channel.hpp"
#include "host/window/channel_dispatch.hpp"
#include "host/window/desktop.hpp"
#include "host/window/navigation_rules.hpp"
#include "host/window/serve.hpp"
#include "host/window/windows/com_callback.hpp"
#include "host/window/windows/win_text.hpp"
#include "host/window/windows/windows_window.hpp"

namespace qelva::host {
namespace {

using win::Callback;
using win::ComPtr;
using win::narrow;
using win::widen;

// ---- the loader's two entry points, found at run time

using CreateEnvironmentFn = HRESULT(STDAPICALLTYPE*)(PCWSTR, PCWSTR, ICoreWebView2EnvironmentOptions*,
                                                     ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler*);
using BrowserVersionFn = HRESULT(STDAPICALLTYPE*)(PCWSTR, LPWSTR*);

struct Loader {
    CreateEnvironmentFn create_environment = nullptr;
    BrowserVersionFn browser_version = nullptr;
};

std::filesystem::path own_folder() {
    std::wstring path(MAX_PATH, L'\0');
    for (;;) {
        const DWORD n = GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size()));
        if (n == 0) return {};
        if (n < path.size()) {
            path.resize(n);
            break;
        }
        path.resize(path.size() * 2);
    }
    return std::filesystem::path(path).parent_path();
}

std::expected<Loader, std::string> load_loader() {
    const auto dll = own_folder() / "WebView2Loader.dll";
    HMODULE module = LoadLibraryExW(dll.c_str(), nullptr, LOAD_WITH_ALTERED_SEARCH_PATH);
    if (!module) return std::unexpected("cannot load '" + dll.string() + "': " + win::error_text(GetLastError()));
    Loader loader;
    loader.create_environment =
        reinterpret_cast<CreateEnvironmentFn>(GetProcAddress(module, "CreateCoreWebView2EnvironmentWithOptions"));
    loader.browser_version =
        reinterpret_cast<BrowserVersionFn>(GetProcAddress(module, "GetAvailableCoreWebView2BrowserVersionString"));
    if (!loader.create_environment || !loader.browser_version)
        return std::unexpected("'" + dll.string() + "' is not the WebView2 loader");
    return loader;
}

// ---- what the user is told when the window cannot be shown

constexpr std::wstring_view message_title = L"QELVA Konfiguration";

constexpr std::wstring_view runtime_missing_message =
    L"QELVA Konfiguration braucht die Microsoft Edge WebView2 Runtime, die auf diesem Rechner fehlt.\n\n"
    L"Installieren Sie die \u201eEvergreen\u201c-Runtime von Microsoft "
    L"(https://developer.microsoft.com/microsoft-edge/webview2/, \u201eEvergreen Bootstrapper\u201c) "
    L"oder bitten Sie Ihre IT-Abteilung darum, und starten Sie das Programm dann neu.\n\n"
    L"QELVA Konfiguration needs the Microsoft Edge WebView2 Runtime, which is missing on this computer. "
    L"Install the Evergreen runtime from Microsoft (same address) or ask your IT department, "
    L"then start the program again.";

constexpr std::wstring_view files_missing_message =
    L"Eine Datei von QELVA Konfiguration fehlt oder ist besch\u00e4digt (WebView2Loader.dll). "
    L"Bitte installieren Sie das Programm neu.\n\n"
    L"A file of QELVA Konfiguration is missing or damaged (WebView2Loader.dll). Please install the program again.";

// Tells the user in a message box and on the standard error (where a box
// cannot be shown, with no desktop session, the text still reaches whoever
// started the program), and gives the failure text for the exit message.
std::string tell_user(std::wstring_view message, const std::string& detail) {
    std::fprintf(stderr, "%s\n", narrow(message).c_str());
    std::fflush(stderr);
    MessageBoxW(nullptr, std::wstring(message).c_str(), std::wstring(message_title).c_str(),
                MB_OK | MB_ICONERROR | MB_SETFOREGROUND);
    return detail;
}

std::string runtime_missing(const std::string& detail) {
    return tell_user(runtime_missing_message, "the WebView2 runtime is missing: " + detail);
}

// ---- the window's state, on the main thread

constexpr UINT finished_message = WM_APP + 1;     // lParam: Finished*, work done off the main thread
constexpr UINT save_dialog_message = WM_APP + 2;  // lParam: PendingDialog*
constexpr UINT quit_message = WM_APP + 3;         // end without asking the page

struct Finished {
    std::function<void(CommandResult)> done;
    CommandResult result;
};

struct PendingDialog {
    SaveRequest request;
    std::function<void(SaveChoice)> done;
};

struct Window {
    DesktopParts parts;
    Loader loader;
    HWND hwnd = nullptr;
    ComPtr<ICoreWebView2Environment> environment;
    ComPtr<ICoreWebView2Controller> controller;
    ComPtr<ICoreWebView2> view;
    std::unique_ptr<ChannelDispatch> dispatch;
    std::string failure;
    // When the window's close was last put to the page and not yet answered
    // (GetTickCount64; 0: none waiting).
    ULONGLONG close_asked_at = 0;
};

std::atomic<HWND> main_window{nullptr};
std::atomic<int> calls_in_flight{0};

void run_off_main(std::function<CommandResult()> work, std::function<void(CommandResult)> done) {
    ++calls_in_flight;
    std::thread([work = std::move(work), done = std::move(done)]() mutable {
        auto* finished = new Finished{std::move(done), work()};
        // A window that is gone takes no more answers.
        if (!PostMessageW(main_window.load(), finished_message, 0, reinterpret_cast<LPARAM>(finished))) delete finished;
        --calls_in_flight;
    }).detach();
}

// Link commands hold the port for at most about a second each.
void wait_for_calls_in_flight() {
    for (int i = 0; i < 300 && calls_in_flight.load() > 0; ++i) Sleep(10);
}

// The dialog runs a message loop of its own, which must not happen inside a
// WebView2 event: it is shown from the window's queue instead.
void pick_file_later(HWND hwnd, const SaveRequest& request, std::function<void(SaveChoice)> done) {
    auto* pending = new PendingDialog{request, std::move(done)};
    if (!PostMessageW(hwnd, save_dialog_message, 0, reinterpret_cast<LPARAM>(pending))) {
        auto callback = std::move(pending->done);
        delete pending;
        callback(std::unexpected("cannot open the save dialog: " + win::error_text(GetLastError())));
    }
}

std::string take_string(LPWSTR text) {
    std::string out = text ? narrow(text) : std::string();
    if (text) CoTaskMemFree(text);
    return out;
}

// ---- handler types

using EnvironmentCompleted =
    Callback<ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler,
             IID_ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler, HRESULT, ICoreWebView2Environment*>;
using ControllerCompleted =
    Callback<ICoreWebView2CreateCoreWebView2ControllerCompletedHandler,
             IID_ICoreWebView2CreateCoreWebView2ControllerCompletedHandler, HRESULT, ICoreWebView2Controller*>;
using ScriptAdded = Callback<ICoreWebView2AddScriptToExecuteOnDocumentCreatedCompletedHandler,
                             IID_ICoreWebView2AddScriptToExecuteOnDocumentCreatedCompletedHandler, HRESULT, LPCWSTR>;
using ResourceRequested = Callback<ICoreWebView2WebResourceRequestedEventHandler,
                                   IID_ICoreWebView2WebResourceRequestedEventHandler, ICoreWebView2*,
                                   ICoreWebView2WebResourceRequestedEventArgs*>;
using MessageReceived = Callback<ICoreWebView2WebMessageReceivedEventHandler,
                                 IID_ICoreWebView2WebMessageReceivedEventHandler, ICoreWebView2*,
                                 ICoreWebView2WebMessageReceivedEventArgs*>;
using NavigationStarting =
    Callback<ICoreWebView2NavigationStartingEventHandler, IID_ICoreWebView2NavigationStartingEventHandler,
             ICoreWebView2*, ICoreWebView2NavigationStartingEventArgs*>;
using NavigationCompleted =
    Callback<ICoreWebView2NavigationCompletedEventHandler, IID_ICoreWebView2NavigationCompletedEventHandler,
             ICoreWebView2*, ICoreWebView2NavigationCompletedEventArgs*>;
using ContentLoading = Callback<ICoreWebView2ContentLoadingEventHandler, IID_ICoreWebView2ContentLoadingEventHandler,
                                ICoreWebView2*, ICoreWebView2ContentLoadingEventArgs*>;
using NewWindowRequested =
    Callback<ICoreWebView2NewWindowRequestedEventHandler, IID_ICoreWebView2NewWindowRequestedEventHandler,
             ICoreWebView2*, ICoreWebView2NewWindowRequestedEventArgs*>;
using PermissionRequested =
    Callback<ICoreWebView2PermissionRequestedEventHandler, IID_ICoreWebView2PermissionRequestedEventHandler,
             ICoreWebView2*, ICoreWebView2PermissionRequestedEventArgs*>;
using DownloadStarting =
    Callback<ICoreWebView2DownloadStartingEventHandler, IID_ICoreWebView2DownloadStartingEventHandler, ICoreWebView2*,
             ICoreWebView2DownloadStartingEventArgs*>;
using WindowCloseRequested =
    Callback<ICoreWebView2WindowCloseRequestedEventHandler, IID_ICoreWebView2WindowCloseRequestedEventHandler,
             ICoreWebView2*, IUnknown*>;

// Registers a new handler with `add` (which takes its own reference).
template <typename Handler, typename Add, typename Fn>
void attach(Add add, Fn fn) {
    auto* handler = new Handler(std::move(fn));
    EventRegistrationToken token{};
    add(handler, &token);
    handler->Release();
}

// ---- the web view's rules

HRESULT serve(Window* window, ICoreWebView2WebResourceRequestedEventArgs* args) {
    ComPtr<ICoreWebView2WebResourceRequest> request;
    if (FAILED(args->get_Request(request.put()))) return S_OK;
    LPWSTR uri = nullptr;
    request->get_Uri(&uri);
    const std::string address = take_string(uri);
    const auto path = path_under_origin(address, win::page_origin);
    const Response response = path ? resolve(*window->parts.content, *path) : resolve(ContentTable{}, "/");
    if (response.fallback) OutputDebugStringW(widen("no content at " + address + ", serving the page\n").c_str());

    IStream* stream = SHCreateMemStream(response.body.data(), static_cast<UINT>(response.body.size()));
    if (!stream) return E_OUTOFMEMORY;
    ComPtr<ICoreWebView2WebResourceResponse> answer;
    const HRESULT hr = window->environment->CreateWebResourceResponse(
        stream, response.status, widen(response.reason).c_str(), widen(header_block(response)).c_str(), answer.put());
    stream->Release();
    if (FAILED(hr)) return hr;
    return args->put_Response(answer.get());
}

HRESULT receive_message(Window* window, ICoreWebView2WebMessageReceivedEventArgs* args) {
    // Only the page's own content reaches the channel.
    LPWSTR source = nullptr;
    args->get_Source(&source);
    if (!navigation_allowed(take_string(source), win::page_origin)) return S_OK;
    LPWSTR text = nullptr;
    if (FAILED(args->TryGetWebMessageAsString(&text))) return S_OK;
    auto envelope = parse_web_message(take_string(text));
    if (!envelope) {
        // Without an id there is no one to answer; the bridge never sends such.
        OutputDebugStringW(widen(envelope.error() + "\n").c_str());
        return S_OK;
    }
    const auto id = envelope->id;
    window->dispatch->handle(envelope->message, [window, id](const CommandResult& result) {
        if (window->view) window->view->PostWebMessageAsJson(widen(web_message_reply(id, result)).c_str());
    });
    return S_OK;
}

HRESULT refuse_foreign_navigation(ICoreWebView2NavigationStartingEventArgs* args) {
    LPWSTR uri = nullptr;
    args->get_Uri(&uri);
    const std::string address = take_string(uri);
    if (!navigation_allowed(address, win::page_origin)) {
        OutputDebugStringW(widen("refused to open " + address + "\n").c_str());
        args->put_Cancel(TRUE);
    }
    return S_OK;
}

void apply_settings(ICoreWebView2* view) {
    ComPtr<ICoreWebView2Settings> settings;
    if (FAILED(view->get_Settings(settings.put()))) return;
    settings->put_AreDevToolsEnabled(FALSE);
    settings->put_IsStatusBarEnabled(FALSE);
    settings->put_AreHostObjectsAllowed(FALSE);
    settings->put_IsWebMessageEnabled(TRUE);
    settings->put_AreDefaultScriptDialogsEnabled(TRUE);  // the page's question before closing
    settings->put_IsZoomControlEnabled(TRUE);
}

void attach_rules(Window* window) {
    ICoreWebView2* view = window->view.get();
    const std::wstring every_address = L"*";
    view->AddWebResourceRequestedFilter(every_address.c_str(), COREWEBVIEW2_WEB_RESOURCE_CONTEXT_ALL);
    attach<ResourceRequested>([&](auto* h, auto* t) { return view->add_WebResourceRequested(h, t); },
                              [window](ICoreWebView2*, ICoreWebView2WebResourceRequestedEventArgs* args) {
                                  return serve(window, args);
                              });
    attach<MessageReceived>([&](auto* h, auto* t) { return view->add_WebMessageReceived(h, t); },
                            [window](ICoreWebView2*, ICoreWebView2WebMessageReceivedEventArgs* args) {
                                return receive_message(window, args);
                            });
    auto refuse = [](ICoreWebView2*, ICoreWebView2NavigationStartingEventArgs* args) {
        return refuse_foreign_navigation(args);
    };
    attach<NavigationStarting>([&](auto* h, auto* t) { return view->add_NavigationStarting(h, t); }, refuse);
    attach<NavigationStarting>([&](auto* h, auto* t) { return view->add_FrameNavigationStarting(h, t); }, refuse);
    attach<NewWindowRequested>([&](auto* h, auto* t) { return view->add_NewWindowRequested(h, t); },
                               [](ICoreWebView2*, ICoreWebView2NewWindowRequestedEventArgs* args) {
                                   // Handled without a new web view: no window opens.
                                   return args->put_Handled(TRUE);
                               });
    attach<PermissionRequested>([&](auto* h, auto* t) { return view->add_PermissionRequested(h, t); },
                                [](ICoreWebView2*, ICoreWebView2PermissionRequestedEventArgs* args) {
                                    return args->put_State(COREWEBVIEW2_PERMISSION_STATE_DENY);
                                });
    // The page saves through the save service; it never needs a download.
    ComPtr<ICoreWebView2_4> view4;
    if (SUCCEEDED(view->QueryInterface(IID_ICoreWebView2_4, reinterpret_cast<void**>(view4.put())))) {
        attach<DownloadStarting>([&](auto* h, auto* t) { return view4->add_DownloadStarting(h, t); },
                                 [](ICoreWebView2*, ICoreWebView2DownloadStartingEventArgs* args) {
                                     return args->put_Cancel(TRUE);
                                 });
    }
    attach<ContentLoading>([&](auto* h, auto* t) { return view->add_ContentLoading(h, t); },
                           [window](ICoreWebView2*, ICoreWebView2ContentLoadingEventArgs*) {
                               window->dispatch->new_page();
                               return S_OK;
                           });
    attach<WindowCloseRequested>([&](auto* h, auto* t) { return view->add_WindowCloseRequested(h, t); },
                                 [window](ICoreWebView2*, IUnknown*) {
                                     DestroyWindow(window->hwnd);
                                     return S_OK;
                                 });
    // Closing asks the page first (see on_close): leaving it for a blank page
    // lets a page that is writing to a device ask through `beforeunload`; a
    // navigation that completes means the page let go, a cancelled one that
    // the user stayed.
    attach<NavigationCompleted>([&](auto* h, auto* t) { return view->add_NavigationCompleted(h, t); },
                                [window](ICoreWebView2*, ICoreWebView2NavigationCompletedEventArgs* args) {
                                    if (window->close_asked_at == 0) return S_OK;
                                    BOOL success = FALSE;
                                    args->get_IsSuccess(&success);
                                    if (success) DestroyWindow(window->hwnd);
                                    else window->close_asked_at = 0;
                                    return S_OK;
                                });
}

void fit_view(Window* window) {
    if (!window->controller) return;
    RECT bounds{};
    GetClientRect(window->hwnd, &bounds);
    window->controller->put_Bounds(bounds);
}

HRESULT on_controller(Window* window, HRESULT result, ICoreWebView2Controller* controller) {
    if (FAILED(result) || !controller) {
        window->failure = runtime_missing("cannot create the web view: " + win::hresult_text(result));
        DestroyWindow(window->hwnd);
        return S_OK;
    }
    window->controller.share(controller);
    controller->get_CoreWebView2(window->view.put());
    apply_settings(window->view.get());
    attach_rules(window);
    fit_view(window);

    const std::wstring script = widen(bridge_script(ChannelTransport::web_messages));
    // The page is opened once the bridge is in place for it.
    auto* added = new ScriptAdded([window](HRESULT, LPCWSTR) {
        if (window->view) {
            const std::string address = std::string(win::page_origin) + "/" + std::string(WindowSettings::content);
            window->view->Navigate(widen(address).c_str());
        }
        return S_OK;
    });
    window->view->AddScriptToExecuteOnDocumentCreated(script.c_str(), added);
    added->Release();
    return S_OK;
}

HRESULT on_environment(Window* window, HRESULT result, ICoreWebView2Environment* environment) {
    if (FAILED(result) || !environment) {
        window->failure = runtime_missing("cannot start it: " + win::hresult_text(result));
        DestroyWindow(window->hwnd);
        return S_OK;
    }
    window->environment.share(environment);
    auto* created = new ControllerCompleted(
        [window](HRESULT r, ICoreWebView2Controller* c) { return on_controller(window, r, c); });
    const HRESULT hr = environment->CreateCoreWebView2Controller(window->hwnd, created);
    created->Release();
    if (FAILED(hr)) {
        window->failure = runtime_missing("cannot create the web view: " + win::hresult_text(hr));
        DestroyWindow(window->hwnd);
    }
    return S_OK;
}

// A page that has not answered a close request within a few seconds is
// hung: the next one closes the window without it.
constexpr ULONGLONG unanswered_close_ms = 5000;

void on_close(Window* window) {
    const ULONGLONG now = GetTickCount64();
    if (!window->view || (window->close_asked_at != 0 && now - window->close_asked_at > unanswered_close_ms)) {
        DestroyWindow(window->hwnd);
        return;
    }
    if (window->close_asked_at != 0) return;
    window->close_asked_at = now;
    if (FAILED(window->view->Navigate(L"about:blank"))) DestroyWindow(window->hwnd);
}

LRESULT CALLBACK window_procedure(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam) {
    auto* window = reinterpret_cast<Window*>(GetWindowLongPtrW(hwnd, GWLP_USERDATA));
    switch (message) {
    case WM_NCCREATE: {
        auto* create = reinterpret_cast<CREATESTRUCTW*>(lparam);
        SetWindowLongPtrW(hwnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(create->lpCreateParams));
        break;
    }
    case WM_SIZE:
        if (window) fit_view(window);
        return 0;
    case finished_message: {
        std::unique_ptr<Finished> finished(reinterpret_cast<Finished*>(lparam));
        finished->done(std::move(finished->result));
        return 0;
    }
    case save_dialog_message: {
        std::unique_ptr<PendingDialog> pending(reinterpret_cast<PendingDialog*>(lparam));
        pending->done(win::show_save_dialog(hwnd, pending->request));
        return 0;
    }
    case quit_message:
        DestroyWindow(hwnd);
        return 0;
    case WM_CLOSE:
        if (window) on_close(window);
        else DestroyWindow(hwnd);
        return 0;
    case WM_DESTROY:
        main_window.store(nullptr);
        if (window && window->controller) window->controller->Close();
        PostQuitMessage(0);
        return 0;
    default:
        break;
    }
    return DefWindowProcW(hwnd, message, wparam, lparam);
}

HWND create_window(Window* window) {
    const HINSTANCE instance = GetModuleHandleW(nullptr);
    const std::wstring class_name = widen(AppIdentity::identifier);
    WNDCLASSEXW window_class{};
    window_class.cbSize = sizeof window_class;
    window_class.lpfnWndProc = window_procedure;
    window_class.hInstance = instance;
    window_class.hCursor = LoadCursorW(nullptr, reinterpret_cast<LPCWSTR>(IDC_ARROW));
    window_class.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_WINDOW + 1);
    window_class.lpszClassName = class_name.c_str();
    RegisterClassExW(&window_class);

    // The size is in logical pixels: scaled to the screen's resolution.
    const UINT dpi = GetDpiForSystem();
    RECT frame{0, 0, MulDiv(WindowSettings::width, static_cast<int>(dpi), 96),
               MulDiv(WindowSettings::height, static_cast<int>(dpi), 96)};
    AdjustWindowRectExForDpi(&frame, WS_OVERLAPPEDWINDOW, FALSE, 0, dpi);
    return CreateWindowExW(0, class_name.c_str(), widen(WindowSettings::title).c_str(), WS_OVERLAPPEDWINDOW,
                           CW_USEDEFAULT, CW_USEDEFAULT, frame.right - frame.left, frame.bottom - frame.top, nullptr,
                           nullptr, instance, window);
}

}  // namespace

UserFolders user_folders() {
    wchar_t* local = nullptr;
    std::filesystem::path folder;
    if (SUCCEEDED(SHGetKnownFolderPath(FOLDERID_LocalAppData, KF_FLAG_CREATE, nullptr, &local)) && local)
        folder = local;
    if (local) CoTaskMemFree(local);
    return {folder, folder};
}

void request_quit() {
    if (HWND hwnd = main_window.load()) PostMessageW(hwnd, quit_message, 0, 0);
}

std::expected<void, std::string> run_desktop(const DesktopParts& parts) {
    SetProcessDpiAwarenessContext(DPI_AWARENESS_CONTEXT_PER_MONITOR_AWARE_V2);
    const HRESULT com = CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
    if (FAILED(com)) return std::unexpected("cannot start COM: " + win::hresult_text(com));
    struct ComScope {
        ~ComScope() { CoUninitialize(); }
    } com_scope;

    Window window;
    window.parts = parts;
    auto loader = load_loader();
    if (!loader) return std::unexpected(tell_user(files_missing_message, loader.error()));
    window.loader = *loader;

    LPWSTR version = nullptr;
    const HRESULT found = window.loader.browser_version(nullptr, &version);
    const bool runtime_found = SUCCEEDED(found) && version && *version;
    if (version) CoTaskMemFree(version);
    if (!runtime_found)
        return std::unexpected(runtime_missing(FAILED(found) ? win::hresult_text(found) : "no runtime installed"));

    window.hwnd = create_window(&window);
    if (!window.hwnd) return std::unexpected("cannot create the window: " + win::error_text(GetLastError()));
    main_window.store(window.hwnd);
    const HWND hwnd = window.hwnd;
    window.dispatch = std::make_unique<ChannelDispatch>(
        parts.commands,
        parts.save_picker ? parts.save_picker
                          : SavePicker([hwnd](const SaveRequest& r, std::function<void(SaveChoice)> done) {
                                pick_file_later(hwnd, r, std::move(done));
                            }),
        run_off_main);

    const std::wstring user_data = (parts.settings->data_dir / "WebView2").wstring();
    auto* environment_done = new EnvironmentCompleted(
        [&window](HRESULT r, ICoreWebView2Environment* e) { return on_environment(&window, r, e); });
    const HRESULT started = window.loader.create_environment(nullptr, user_data.c_str(), nullptr, environment_done);
    environment_done->Release();
    if (FAILED(started)) {
        DestroyWindow(window.hwnd);
        return std::unexpected(runtime_missing("cannot start it: " + win::hresult_text(started)));
    }

    ShowWindow(window.hwnd, SW_SHOWDEFAULT);
    MSG message;
    while (GetMessageW(&message, nullptr, 0, 0) > 0) {
        TranslateMessage(&message);
        DispatchMessageW(&message);
    }
    wait_for_calls_in_flight();
    window.view.reset();
    window.controller.reset();
    window.environment.reset();
    if (!window.failure.empty()) return std::unexpected(window.failure);
    return {};
}

}  // namespace qelva::host
