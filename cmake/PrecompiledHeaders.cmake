# Qt's headers take most of the time of compiling a file here: an empty file that includes
# <QtTest> takes five seconds, longer than the test below it. So the Qt code and the tests
# compile against precompiled headers. CMAKE_DISABLE_PRECOMPILE_HEADERS=ON builds without them,
# to check that every file includes what it uses.

# The Qt headers that most of the window shell's files include, and the standard ones.
set(SHELL_PRECOMPILED_HEADERS
    <string> <string_view> <optional> <vector> <functional> <memory> <algorithm>
    <QObject> <QPointer> <QString> <QStringList> <QUrl> <QTimer> <QByteArray>
    <QJsonArray> <QJsonDocument> <QJsonObject> <QJsonValue>
    <QCoreApplication> <QGuiApplication> <QApplication> <QWidget> <QWindow>
    <QWebEnginePage> <QWebEngineProfile> <QWebEngineSettings> <QWebEngineView>
    <QWebEngineLoadingInfo>)

# precompile_shell_headers(TARGET): the target's files get the window shell's common headers.
function(precompile_shell_headers target)
    target_precompile_headers(${target} PRIVATE ${SHELL_PRECOMPILED_HEADERS})
endfunction()

# share_test_precompiled_headers(FOLDER): the Qt Test executables of that folder share
# precompiled <QtTest> headers. The compiler refuses a header precompiled under other macros, and
# Qt's module macros (QT_GUI_LIB, ...) change what <QtTest> declares: so executables share one
# only with those of the same compile definitions and Qt modules. An executable alike to no
# other compiles without.
function(share_test_precompiled_headers folder)
    get_property(targets DIRECTORY "${folder}" PROPERTY BUILDSYSTEM_TARGETS)
    set(keys "")
    foreach(target IN LISTS targets)
        get_target_property(type ${target} TYPE)
        get_target_property(libraries ${target} LINK_LIBRARIES)
        if(NOT type STREQUAL "EXECUTABLE" OR NOT "Qt6::Test" IN_LIST libraries)
            continue()
        endif()
        get_target_property(definitions ${target} COMPILE_DEFINITIONS)
        set(qt_modules "${libraries}")
        list(FILTER qt_modules INCLUDE REGEX "^Qt6::")
        list(SORT qt_modules)
        string(SHA1 key "${definitions}|${qt_modules}")
        list(APPEND keys ${key})
        list(APPEND _group_${key} ${target})
    endforeach()
    list(REMOVE_DUPLICATES keys)
    foreach(key IN LISTS keys)
        list(LENGTH _group_${key} size)
        if(size LESS 2)
            continue()
        endif()
        list(POP_FRONT _group_${key} donor)
        target_precompile_headers(${donor} PRIVATE <QtTest>)
        foreach(target IN LISTS _group_${key})
            target_precompile_headers(${target} REUSE_FROM ${donor})
        endforeach()
        # A test's moc output is included by its own file: the file automoc adds is empty, and
        # loading the header would take it longer than compiling it.
        foreach(target IN ITEMS ${donor} ${_group_${key}})
            get_target_property(binary_dir ${target} BINARY_DIR)
            set_source_files_properties("${binary_dir}/${target}_autogen/mocs_compilation.cpp"
                TARGET_DIRECTORY ${target} PROPERTIES SKIP_PRECOMPILE_HEADERS ON)
        endforeach()
    endforeach()
endfunction()
