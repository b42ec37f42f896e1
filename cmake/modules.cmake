add_custom_target(modules)

# Builds the plug-in module NAME from FOLDER. It exports its initialiser alone and links nothing: the host's functions
# resolve when it is loaded. The objects are a target of their own so that tests can call the module's pure rules.
function(conduva_add_module name folder)
    file(GLOB_RECURSE sources CONFIGURE_DEPENDS ${folder}/*.cpp)
    add_library(${folder}_objects OBJECT ${sources})
    add_dependencies(${folder}_objects check_includes)

    set(exports ${PROJECT_BINARY_DIR}/${name}.map)
    file(CONFIGURE OUTPUT ${exports} CONTENT "{ global: ${name}_initialize; local: *; };\n")
    add_library(${name} MODULE $<TARGET_OBJECTS:${folder}_objects>)
    target_link_options(${name} PRIVATE LINKER:--version-script=${exports})
    set_target_properties(${name} PROPERTIES PREFIX "" LIBRARY_OUTPUT_DIRECTORY ${CONDUVA_MODULE_DIR})
    add_dependencies(modules ${name})
endfunction()

file(GLOB_RECURSE layered_files CONFIGURE_DEPENDS
    host/*.hpp library/*.[ch]pp heat_exchanger/*.[ch]pp standin/*.[ch]pp)
add_custom_command(
    OUTPUT ${PROJECT_BINARY_DIR}/includes.checked
    COMMAND ${CMAKE_COMMAND} -DROOT=${PROJECT_SOURCE_DIR} -P ${PROJECT_SOURCE_DIR}/cmake/check_includes.cmake
    COMMAND ${CMAKE_COMMAND} -E touch ${PROJECT_BINARY_DIR}/includes.checked
    DEPENDS ${layered_files} cmake/check_includes.cmake
    COMMENT "Checking that includes point one way")
add_custom_target(check_includes DEPENDS ${PROJECT_BINARY_DIR}/includes.checked)
