# kvr_precompile_common_headers(<folder>)
#
# Every Qt target under <folder> (and its subfolders) takes the Qt headers most files include from
# a precompiled header instead of parsing them again in each of its files: under the sanitizers
# those headers are half of a file's compile time.
#
# There are three headers (pch/core.h, pch/gui.h, pch/widgets.h), each built once by its own
# target, kvr_pch_<kind>, with the build's common flags and definitions and those of its own Qt
# module, which every target of its kind has too (QtTest stays out: its headers read the other
# modules' definitions). A target takes the one of the highest Qt module its files see: the headers of a higher module would change what they
# compile (qApp, for one, names the application class of the highest module included). GCC refuses
# a precompiled header made with other flags or definitions, and -Winvalid-pch with the
# warnings-as-errors of CI turns such a refusal into a failed build rather than a slow one.
# Programs built with other flags (the build-time tools, kvrtestenv) and clang builds take none.
function(kvr_precompile_common_headers folder)
  if(NOT CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
    return()
  endif()
  if(NOT TARGET kvr_pch_core)
    # Linking its module gives each exactly the definitions of its kind (QT_CORE_LIB, QT_GUI_LIB,
    # QT_WIDGETS_LIB, QT_NO_DEBUG outside Debug builds). QtNetwork's headers are on its include
    # path without its definition, which not every target of a kind has.
    set(kinds core gui widgets)
    set(modules Core Gui Widgets)
    foreach(kind module IN ZIP_LISTS kinds modules)
      add_library(kvr_pch_${kind} OBJECT ${CMAKE_SOURCE_DIR}/cmake/pch/empty.cpp)
      set_target_properties(kvr_pch_${kind} PROPERTIES AUTOMOC OFF)
      target_link_libraries(kvr_pch_${kind} PRIVATE Qt6::${module})
      target_include_directories(kvr_pch_${kind} SYSTEM PRIVATE
        $<TARGET_PROPERTY:Qt6::Network,INTERFACE_INCLUDE_DIRECTORIES>)
      target_precompile_headers(kvr_pch_${kind} PRIVATE ${CMAKE_SOURCE_DIR}/cmake/pch/${kind}.h)
    endforeach()
  endif()

  get_property(targets DIRECTORY ${folder} PROPERTY BUILDSYSTEM_TARGETS)
  foreach(target IN LISTS targets)
    get_target_property(type ${target} TYPE)
    get_target_property(automoc ${target} AUTOMOC)
    get_target_property(options ${target} COMPILE_OPTIONS)
    if(target MATCHES "^kvr_pch_" OR NOT automoc OR "-fno-sanitize=all" IN_LIST options
       OR NOT type MATCHES "^(EXECUTABLE|STATIC_LIBRARY|SHARED_LIBRARY|OBJECT_LIBRARY)$")
      continue()
    endif()
    if(type STREQUAL EXECUTABLE)
      # A test or tool's moc output is mostly empty (its file includes its own .moc), and loading
      # the header would cost that file more than it saves.
      get_target_property(build_folder ${target} BINARY_DIR)
      set_source_files_properties(${build_folder}/${target}_autogen/mocs_compilation.cpp
        TARGET_DIRECTORY ${target} PROPERTIES SKIP_PRECOMPILE_HEADERS ON)
    endif()
    kvr_compiled_qt_modules(${target} modules)
    if(Widgets IN_LIST modules)
      target_precompile_headers(${target} REUSE_FROM kvr_pch_widgets)
    elseif(Gui IN_LIST modules)
      target_precompile_headers(${target} REUSE_FROM kvr_pch_gui)
    elseif(Core IN_LIST modules)
      target_precompile_headers(${target} REUSE_FROM kvr_pch_core)
    endif()
  endforeach()
  get_property(folders DIRECTORY ${folder} PROPERTY SUBDIRECTORIES)
  foreach(sub IN LISTS folders)
    kvr_precompile_common_headers(${sub})
  endforeach()
endfunction()

# kvr_compiled_qt_modules(<target> <out>): the Qt modules (Core, Gui, Widgets, ...) whose headers
# and definitions reach the target's files: those it links, and those its libraries pass on to it.
# A static library's private links ($<LINK_ONLY:...>) reach its linker, not its users' files.
function(kvr_compiled_qt_modules target out)
  get_target_property(queue ${target} LINK_LIBRARIES)
  set(seen)
  set(modules)
  while(queue)
    list(POP_FRONT queue item)
    if(NOT item OR item MATCHES "^\\$<LINK_ONLY:" OR item IN_LIST seen)
      continue()
    endif()
    list(APPEND seen ${item})
    if(item MATCHES "^Qt6::(.+)$")
      list(APPEND modules ${CMAKE_MATCH_1})
    endif()
    if(TARGET ${item})
      get_target_property(next ${item} INTERFACE_LINK_LIBRARIES)
      if(next)
        list(APPEND queue ${next})
      endif()
    endif()
  endwhile()
  set(${out} ${modules} PARENT_SCOPE)
endfunction()
