# The interpreter of the tests' scripts. The end-to-end tests need Python's D-Bus and GLib
# bindings, which Debian's python3-dbus and python3-gi (the test package list) install for the
# system's interpreter, /usr/bin/python3. The first python3 on PATH may be another one without
# them (pyenv's, a virtual environment's): unless Python3_EXECUTABLE names one, the tests run with
# the system's.
if(NOT DEFINED Python3_EXECUTABLE AND CMAKE_SYSTEM_NAME STREQUAL "Linux"
   AND EXISTS /usr/bin/python3)
    set(Python3_EXECUTABLE /usr/bin/python3 CACHE FILEPATH "The interpreter of the tests' scripts")
endif()
find_package(Python3 REQUIRED COMPONENTS Interpreter)

# Said at configure time rather than as seven import errors of the end-to-end tests.
function(check_test_interpreter_modules)
    execute_process(COMMAND "${Python3_EXECUTABLE}" -c "import dbus, gi"
                    RESULT_VARIABLE _missing OUTPUT_QUIET ERROR_QUIET)
    if(_missing)
        message(WARNING "${Python3_EXECUTABLE} cannot import dbus and gi, which the end-to-end "
                        "tests need (Debian: python3-dbus python3-gi for /usr/bin/python3)")
    endif()
endfunction()
