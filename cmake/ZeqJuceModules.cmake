# zeq_juce_patch_modules(<module targets>...)
# The toolkit is compiled from a copy of the named modules, made at configure
# time in <build>/juce-modules with the patches of cmake/juce-patches/ applied
# in name order (each patch says what it changes and why), and the module
# targets are pointed at the copy, so every target that compiles toolkit code
# or includes its headers sees the patched sources. The copy is made again only
# when the toolkit, the module list or a patch changes; configure fails when a
# patch does not apply exactly (every line of its context as it was).
find_program(ZEQ_PATCH_PROGRAM patch REQUIRED)

function(zeq_juce_patch_modules)
  set(names)
  foreach(module ${ARGN})
    get_target_property(target ${module} ALIASED_TARGET)
    if(NOT target)
      set(target ${module})
    endif()
    list(APPEND names ${target})
  endforeach()
  file(GLOB patches CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/cmake/juce-patches/*.patch)
  list(SORT patches)
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${patches})

  # What the copy is made of: the toolkit's place and version, the time its
  # modules were installed, the modules, and each patch.
  set(made_of "${JUCE_MODULES_DIR};${JUCE_VERSION};${names}")
  foreach(name ${names})
    file(TIMESTAMP ${JUCE_MODULES_DIR}/${name}/${name}.h installed UTC)
    string(APPEND made_of ";${installed}")
  endforeach()
  foreach(patch ${patches})
    file(SHA256 ${patch} digest)
    string(APPEND made_of ";${digest}")
  endforeach()
  string(SHA256 stamp "${made_of}")

  set(copy ${CMAKE_BINARY_DIR}/juce-modules)
  set(made "")
  if(EXISTS ${copy}/.zeq-stamp)
    file(READ ${copy}/.zeq-stamp made)
  endif()
  if(NOT made STREQUAL stamp)
    message(STATUS "Copying the toolkit's modules into ${copy} and patching them")
    file(REMOVE_RECURSE ${copy} ${copy}.new)
    foreach(name ${names})
      file(COPY ${JUCE_MODULES_DIR}/${name} DESTINATION ${copy}.new)
    endforeach()
    # The copies keep the originals' times: made new, what an older copy
    # compiled into compiles again.
    file(GLOB_RECURSE copied ${copy}.new/*)
    file(TOUCH_NOCREATE ${copied})
    # No fuzz: a changed toolkit source fails here rather than be patched
    # where only part of a hunk's context still matches.
    foreach(patch ${patches})
      foreach(pass --dry-run "")
        execute_process(
          COMMAND ${ZEQ_PATCH_PROGRAM} -p1 --forward --batch --fuzz=0 --no-backup-if-mismatch --reject-file=-
                  ${pass} -d ${copy}.new -i ${patch}
          RESULT_VARIABLE failed OUTPUT_VARIABLE said ERROR_VARIABLE said)
        if(failed)
          message(FATAL_ERROR "${patch} does not apply to the toolkit's modules in ${JUCE_MODULES_DIR}:\n${said}")
        endif()
      endforeach()
    endforeach()
    file(WRITE ${copy}.new/.zeq-stamp "${stamp}")
    file(RENAME ${copy}.new ${copy})
  endif()

  foreach(name ${names})
    foreach(property INTERFACE_SOURCES INTERFACE_INCLUDE_DIRECTORIES INTERFACE_JUCE_MODULE_SOURCES
                     INTERFACE_JUCE_MODULE_HEADERS INTERFACE_JUCE_MODULE_PATH)
      get_target_property(value ${name} ${property})
      if(value)
        string(REPLACE "${JUCE_MODULES_DIR}" "${copy}" value "${value}")
        set_target_properties(${name} PROPERTIES ${property} "${value}")
      endif()
    endforeach()
  endforeach()
endfunction()
