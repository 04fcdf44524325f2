# Bottom navigation bars, finance blocks and chart placeholders, buttons, inputs, cards, list rows and
# row layouts of the design system.
set(_controls_dir "${CMAKE_CURRENT_LIST_DIR}")
target_sources(velmora_module PRIVATE
    ${_controls_dir}/app_bottom_nav_bar.cpp ${_controls_dir}/app_bottom_nav_bar.h
    ${_controls_dir}/app_buttons.cpp ${_controls_dir}/app_buttons.h
    ${_controls_dir}/bounded_wrap.cpp ${_controls_dir}/bounded_wrap.h
    ${_controls_dir}/busy_button.cpp ${_controls_dir}/busy_button.h
    ${_controls_dir}/chart_placeholders.cpp ${_controls_dir}/chart_placeholders.h
    ${_controls_dir}/content_cards.cpp ${_controls_dir}/content_cards.h
    ${_controls_dir}/contract_card.cpp ${_controls_dir}/contract_card.h
    ${_controls_dir}/decorated_box.cpp ${_controls_dir}/decorated_box.h
    ${_controls_dir}/filter_button_row.cpp ${_controls_dir}/filter_button_row.h
    ${_controls_dir}/finance_blocks.cpp ${_controls_dir}/finance_blocks.h
    ${_controls_dir}/icon_button.cpp ${_controls_dir}/icon_button.h
    ${_controls_dir}/icon_view.cpp ${_controls_dir}/icon_view.h
    ${_controls_dir}/im_chrome_app_bottom_nav.cpp ${_controls_dir}/im_chrome_app_bottom_nav.h
    ${_controls_dir}/labeled_field.cpp ${_controls_dir}/labeled_field.h
    ${_controls_dir}/or_divider.cpp ${_controls_dir}/or_divider.h
    ${_controls_dir}/outline_field_frame.cpp ${_controls_dir}/outline_field_frame.h
    ${_controls_dir}/section_headers.cpp ${_controls_dir}/section_headers.h
    ${_controls_dir}/selection_controls.cpp ${_controls_dir}/selection_controls.h
    ${_controls_dir}/text_editing_controller.cpp ${_controls_dir}/text_editing_controller.h
    ${_controls_dir}/text_inputs.cpp ${_controls_dir}/text_inputs.h
    ${_controls_dir}/underline_tab_row.cpp ${_controls_dir}/underline_tab_row.h
    ${_controls_dir}/value_slider.cpp ${_controls_dir}/value_slider.h
    ${_controls_dir}/wrap_layout.cpp ${_controls_dir}/wrap_layout.h)
