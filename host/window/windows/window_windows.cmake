# The Windows window (included from host/window/CMakeLists.txt on WIN32):
# WebView2 from the SDK that scripts/fetch-webview2.sh placed, the pure parts
# shared with Linux, and qelva-desktop.exe with WebView2Loader.dll beside it.
set(QELVA_WEBVIEW2_SDK "${PROJECT_SOURCE_DIR}/third_party/webview2" CACHE PATH
    "the WebView2 SDK: include/WebView2.h and x64/WebView2Loader.dll (scripts/fetch-webview2.sh)")
# The packing tool runs on the build machine, so the cross build takes the
# one the native build made (preset native).
set(QELVA_EMBED_TOOL "${PROJECT_SOURCE_DIR}/build/bin/qelva_embed_content" CACHE FILEPATH
    "qelva_embed_content of a native build, which packs the page into the Windows program")

if(NOT EXISTS ${QELVA_WEBVIEW2_SDK}/include/WebView2.h OR NOT EXISTS ${QELVA_WEBVIEW2_SDK}/x64/WebView2Loader.dll)
  message(WARNING "qelva-desktop.exe is not built: no WebView2 SDK in '${QELVA_WEBVIEW2_SDK}' "
                  "(run scripts/fetch-webview2.sh)")
  return()
endif()

# mingw-w64 has no Brotli decoder: the Windows program carries its content
# stored as it is.
function(qelva_embed_folder name folder)
  set(out ${CMAKE_CURRENT_BINARY_DIR}/${name}.cpp)
  add_custom_command(
    OUTPUT ${out}
    COMMAND ${CMAKE_COMMAND}
            -DFOLDER=${folder}
            -DUI_DIR=${PROJECT_SOURCE_DIR}/ui
            -DTOOL=${QELVA_EMBED_TOOL}
            -DOUTPUT=${out}
            -DDEPFILE=${CMAKE_CURRENT_BINARY_DIR}/${name}.d
            -DSTORED=1
            -P ${CMAKE_CURRENT_SOURCE_DIR}/embed_folder.cmake
    DEPENDS ${QELVA_EMBED_TOOL} ${CMAKE_CURRENT_SOURCE_DIR}/embed_folder.cmake
    DEPFILE ${CMAKE_CURRENT_BINARY_DIR}/${name}.d
    COMMENT "Packing ${folder} into ${name}.cpp"
    VERBATIM)
endfunction()

add_library(qelva_window_core
  app_settings.cpp channel.cpp channel_dispatch.cpp bridge_script.cpp content_table.cpp save_service.cpp
  serve.cpp navigation_rules.cpp windows/save_file_windows.cpp windows/win_text.cpp)
target_include_directories(qelva_window_core PUBLIC ${PROJECT_SOURCE_DIR})
target_link_libraries(qelva_window_core PUBLIC qelva_version qelva_command_table nlohmann_json::nlohmann_json)

add_library(qelva_window
  startup.cpp command_setup.cpp windows/webview2_window.cpp windows/save_dialog_windows.cpp)
# EventToken.h, which WebView2.h includes, is not in mingw-w64: windows/shim.
target_include_directories(qelva_window PRIVATE ${CMAKE_CURRENT_SOURCE_DIR}/windows/shim
                                                ${QELVA_WEBVIEW2_SDK}/include)
target_link_libraries(qelva_window PUBLIC qelva_window_core ole32 shell32 shlwapi user32 uuid)
if(TARGET qelva_link)
  target_link_libraries(qelva_window PRIVATE qelva_link)
  target_compile_definitions(qelva_window PUBLIC QELVA_HAVE_LINK=1)
endif()

if(EXISTS ${QELVA_UI_DIST}/index.html OR
   (QELVA_UI_DIST STREQUAL "${PROJECT_SOURCE_DIR}/ui/dist" AND EXISTS ${PROJECT_SOURCE_DIR}/ui/index.html))
  qelva_embed_folder(embedded_ui ${QELVA_UI_DIST})
  # A window program: no console opens beside it.
  add_executable(qelva-desktop WIN32 ${PROJECT_SOURCE_DIR}/host/main_desktop.cpp ${CMAKE_CURRENT_BINARY_DIR}/embedded_ui.cpp)
  target_link_libraries(qelva-desktop PRIVATE qelva_window)
  # WebView2Loader.dll goes beside the program, where it loads it from.
  add_custom_command(TARGET qelva-desktop POST_BUILD
    COMMAND ${CMAKE_COMMAND} -E copy_if_different ${QELVA_WEBVIEW2_SDK}/x64/WebView2Loader.dll
            $<TARGET_FILE_DIR:qelva-desktop>/WebView2Loader.dll
    VERBATIM)
else()
  message(WARNING "qelva-desktop.exe is not built: '${QELVA_UI_DIST}' has no index.html.")
endif()

if(QELVA_TESTS AND NOT QELVA_ENGINE_ONLY)
  # The shared parts under Wine, with the Windows file writing behind the
  # save service.
  add_executable(qelva_window_tests tests/serve_tests.cpp tests/channel_dispatch_tests.cpp)
  target_link_libraries(qelva_window_tests PRIVATE qelva_window_core GTest::gtest_main)
  qelva_discover_tests(qelva_window_tests)
endif()
