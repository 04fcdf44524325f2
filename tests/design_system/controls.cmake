# Bottom navigation bars, finance blocks and chart placeholders, buttons, inputs, cards, list rows,
# and the gallery that renders every one of them to PNG files for review.
velmora_add_test(design_controls_test PROGRAM design_system_tests
    bottom_nav_bars_test.cpp
    finance_blocks_test.cpp
    form_controls_test.cpp
    controls_gallery_test.cpp
    wheel_focus_test.cpp
    reference_image.cpp reference_image.h)
target_compile_definitions(design_system_tests PRIVATE
    VELMORA_REFERENCE_IMAGES_DIR="${CMAKE_SOURCE_DIR}/docs/screenshots/design-system")
