# The size and include check (scripts/check_code_size.py): the generator's sources keep every
# function within 80 lines, every file within 600 lines, have no include circle and no presenter
# of the main window that reaches another (TYarvPresenter); the engine's
# keep every function within 80 lines and have no include circle either; and the check itself
# reports a small tree with known faults.
find_package(Python3 COMPONENTS Interpreter)
if(Python3_Interpreter_FOUND)
  add_test(NAME code_size_generator
    COMMAND ${Python3_EXECUTABLE} ${PROJECT_SOURCE_DIR}/scripts/check_code_size.py
            --max-function 80 --max-file 600 --presenter-base TYarvPresenter
            --root ${PROJECT_SOURCE_DIR} ${PROJECT_SOURCE_DIR}/generator)
  add_test(NAME code_size_engine
    COMMAND ${Python3_EXECUTABLE} ${PROJECT_SOURCE_DIR}/scripts/check_code_size.py
            --max-function 80 --max-file 100000 --root ${PROJECT_SOURCE_DIR} ${PROJECT_SOURCE_DIR}/engine)
  add_test(NAME code_size_check_rules
    COMMAND ${Python3_EXECUTABLE} ${CMAKE_CURRENT_LIST_DIR}/check_code_size_rules.py
            ${PROJECT_SOURCE_DIR}/scripts/check_code_size.py)
endif()
