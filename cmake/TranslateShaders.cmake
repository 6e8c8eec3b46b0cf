# gropfel_translate_shader(TARGET target SOURCE file ENTRY function
#                          PROFILE vs_2_0 SYMBOL kName [DEPENDS included files...])
#
# Translates a DX9-style HLSL program at build time with fxtranslate and
# gives the target the header <kName.h>, which holds the device's shader
# blob as `inline constexpr std::uint32_t kName[]`. A translation failure
# fails the build with the file and line of the fault.
function(gropfel_translate_shader)
  cmake_parse_arguments(PARSE_ARGV 0 shader "" "TARGET;SOURCE;ENTRY;PROFILE;SYMBOL" "DEPENDS")
  foreach(required TARGET SOURCE ENTRY PROFILE SYMBOL)
    if(NOT shader_${required})
      message(FATAL_ERROR "gropfel_translate_shader needs ${required}")
    endif()
  endforeach()
  get_filename_component(source ${shader_SOURCE} ABSOLUTE)
  set(folder ${CMAKE_CURRENT_BINARY_DIR}/translated_shaders)
  set(header ${folder}/${shader_SYMBOL}.h)
  add_custom_command(OUTPUT ${header}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${folder}
    COMMAND fxtranslate ${source} ${shader_ENTRY} ${shader_PROFILE} ${shader_SYMBOL} ${header}
    DEPENDS fxtranslate ${source} ${shader_DEPENDS}
    COMMENT "Translating ${shader_SOURCE} (${shader_ENTRY}, ${shader_PROFILE})"
    VERBATIM)
  target_sources(${shader_TARGET} PRIVATE ${header})
  target_include_directories(${shader_TARGET} PRIVATE ${folder})
endfunction()
