# The compiled-in text tables of the programs (our counterpart of the string resources).
# Included from shared/CMakeLists.txt after corvantis_core is defined: the host tool
# corvantis_texttable_compiler turns resources/texts/<name>.texts into a C++ source in the
# generated folder, which becomes part of corvantis_core.

add_library(corvantis_texttable_source STATIC ${PROJECT_SOURCE_DIR}/shared/core/TextTableSource.cpp)
target_include_directories(corvantis_texttable_source PUBLIC ${PROJECT_SOURCE_DIR})
target_link_libraries(corvantis_texttable_source PRIVATE corvantis_text)

add_executable(corvantis_texttable_compiler ${PROJECT_SOURCE_DIR}/tools/TextTableCompiler.cpp)
target_link_libraries(corvantis_texttable_compiler PRIVATE corvantis_texttable_source)

file(MAKE_DIRECTORY ${CORVANTIS_GENERATED_DIR}/texts)

# corvantis_text_table(<target> <source name> <function name> <namespace>): compiles
# resources/texts/<source name>.texts into <function name>() of <target>, and the names of its
# texts into the constants of <namespace> in "texts/<namespace>Ids.h" (the generated folder is on
# the include path of <target>).
function(corvantis_text_table target source function namespace)
  set(input ${PROJECT_SOURCE_DIR}/resources/texts/${source}.texts)
  set(output ${CORVANTIS_GENERATED_DIR}/texts/${function}.cpp)
  set(header ${CORVANTIS_GENERATED_DIR}/texts/${namespace}Ids.h)
  add_custom_command(
    OUTPUT ${output} ${header}
    COMMAND corvantis_texttable_compiler ${input} ${output} ${function} ${header} ${namespace}
    DEPENDS corvantis_texttable_compiler ${input}
    COMMENT "Compiling text table ${source}.texts"
    VERBATIM)
  target_sources(${target} PRIVATE ${output} ${header})
endfunction()

corvantis_text_table(corvantis_core generator GeneratorTextTable GeneratorText)
corvantis_text_table(corvantis_core reader ReaderTextTable ReaderText)
