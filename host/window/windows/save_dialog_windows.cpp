// The native save dialog on Windows (IFileSaveDialog), modal to the window.
// It asks before replacing a file and gives only file-system paths.
#include "host/window/windows/windows_window.hpp"

#include <shobjidl.h>

#include "host/window/windows/com_callback.hpp"
#include "host/window/windows/win_text.hpp"

namespace qelva::host::win {
namespace {

// "*.json;*.txt", the dialog's form of a filter's patterns.
std::wstring pattern_list(const FileFilter& filter) {
    std::string list;
    for (const auto& pattern : filter.patterns) list += (list.empty() ? "" : ";") + pattern;
    return widen(list.empty() ? std::string("*.*") : list);
}

}  // namespace

SaveChoice show_save_dialog(HWND owner, const SaveRequest& request) {
    ComPtr<IFileSaveDialog> dialog;
    HRESULT hr = CoCreateInstance(CLSID_FileSaveDialog, nullptr, CLSCTX_INPROC_SERVER, IID_IFileSaveDialog,
                                  reinterpret_cast<void**>(dialog.put()));
    if (FAILED(hr)) return std::unexpected("cannot open the save dialog: " + hresult_text(hr));

    FILEOPENDIALOGOPTIONS options = 0;
    dialog->GetOptions(&options);
    dialog->SetOptions(options | FOS_OVERWRITEPROMPT | FOS_FORCEFILESYSTEM | FOS_NOCHANGEDIR | FOS_PATHMUSTEXIST);

    // The spec array points into these strings: both live until Show returns.
    std::vector<std::wstring> names, patterns;
    for (const auto& filter : request.filters) {
        names.push_back(widen(filter.description));
        patterns.push_back(pattern_list(filter));
    }
    std::vector<COMDLG_FILTERSPEC> specs;
    for (std::size_t i = 0; i < names.size(); ++i) specs.push_back({names[i].c_str(), patterns[i].c_str()});
    if (!specs.empty()) {
        dialog->SetFileTypes(static_cast<UINT>(specs.size()), specs.data());
        // Typing a bare name gets the first type's extension.
        const auto& first = request.filters.front().patterns;
        if (!first.empty() && first.front().starts_with("*.")) dialog->SetDefaultExtension(widen(first.front().substr(2)).c_str());
    }
    dialog->SetFileName(widen(request.suggested_name).c_str());

    hr = dialog->Show(owner);
    if (hr == HRESULT_FROM_WIN32(ERROR_CANCELLED)) return std::optional<std::filesystem::path>{};
    if (FAILED(hr)) return std::unexpected("the save dialog failed: " + hresult_text(hr));

    ComPtr<IShellItem> item;
    hr = dialog->GetResult(item.put());
    if (FAILED(hr)) return std::unexpected("the save dialog failed: " + hresult_text(hr));
    wchar_t* chosen = nullptr;
    hr = item->GetDisplayName(SIGDN_FILESYSPATH, &chosen);
    if (FAILED(hr) || !chosen) return std::unexpected(std::string("the chosen file is not a local file"));
    std::filesystem::path path(chosen);
    CoTaskMemFree(chosen);
    return std::optional<std::filesystem::path>(std::move(path));
}

}  // namespace qelva::host::win
