# Script assemblies compiled by mcs at build time.
#
#   mirux_managed_assembly(TARGET MiruxManagedCore OUTPUT ${dir}/MiruxEngine.CoreModule.dll
#     SOURCES a.cs b.cs REFERENCES ${dir}/Other.dll)
find_program(MIRUX_MCS mcs REQUIRED)

function(mirux_managed_assembly)
  cmake_parse_arguments(ASM "" "TARGET;OUTPUT" "SOURCES;REFERENCES;DEPENDS" ${ARGN})
  set(references)
  foreach(reference ${ASM_REFERENCES})
    list(APPEND references -r:${reference})
  endforeach()
  get_filename_component(output_dir ${ASM_OUTPUT} DIRECTORY)
  add_custom_command(
    OUTPUT ${ASM_OUTPUT}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${output_dir}
    COMMAND ${MIRUX_MCS} -nologo -langversion:7.2 -unsafe -debug -target:library -out:${ASM_OUTPUT} ${references} ${ASM_SOURCES}
    DEPENDS ${ASM_SOURCES} ${ASM_REFERENCES} ${ASM_DEPENDS}
    COMMENT "Compiling script assembly ${ASM_OUTPUT}"
    VERBATIM)
  add_custom_target(${ASM_TARGET} ALL DEPENDS ${ASM_OUTPUT})
endfunction()
