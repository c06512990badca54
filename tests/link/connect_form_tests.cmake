# Connection strip widget suite (included by tests/link/CMakeLists.txt).
ampertrace_add_test(test_connect_form
    SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/test_connect_form.cpp
    LIBS ampertrace_connect_form
    GUI)
