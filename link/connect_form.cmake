# Connection strip widget and its artwork (included by link/CMakeLists.txt).
add_library(ampertrace_connect_form STATIC
    ${CMAKE_CURRENT_LIST_DIR}/connect_form.h
    ${CMAKE_CURRENT_LIST_DIR}/connect_form.cpp
)
target_include_directories(ampertrace_connect_form PUBLIC ${CMAKE_CURRENT_LIST_DIR})
# The panel gives the twips conversion, the font map and the hand pointer.
target_link_libraries(ampertrace_connect_form PUBLIC Qt6::Widgets PRIVATE ampertrace_panel Qt6::Svg)
qt_add_resources(ampertrace_connect_form ampertrace_connect_form_artwork
    PREFIX /link/artwork
    BASE ${CMAKE_CURRENT_LIST_DIR}/artwork
    FILES
        ${CMAKE_CURRENT_LIST_DIR}/artwork/strip_background.svg
        ${CMAKE_CURRENT_LIST_DIR}/artwork/connect_grey.svg
        ${CMAKE_CURRENT_LIST_DIR}/artwork/connect_blue.svg
        ${CMAKE_CURRENT_LIST_DIR}/artwork/connect_magenta.svg
        ${CMAKE_CURRENT_LIST_DIR}/artwork/connect_green.svg
        ${CMAKE_CURRENT_LIST_DIR}/artwork/flow_blocked.svg
        ${CMAKE_CURRENT_LIST_DIR}/artwork/flow_arrow.svg
        ${CMAKE_CURRENT_LIST_DIR}/artwork/meter.svg
        ${CMAKE_CURRENT_LIST_DIR}/artwork/computer.svg
)
ampertrace_warnings(ampertrace_connect_form)
