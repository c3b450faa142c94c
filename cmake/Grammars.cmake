# The tree-sitter runtime and the grammars come as C sources from the pinned npm packages in
# third_party/grammars (installed by `npm ci --ignore-scripts`). Each is compiled here as a static
# PIC library with warnings off; only parsers/code/common names their entry points.
set(QUARN_NODE_MODULES ${PROJECT_SOURCE_DIR}/third_party/grammars/node_modules)
set(QUARN_TS_RUNTIME ${QUARN_NODE_MODULES}/tree-sitter/vendor/tree-sitter/lib)
if(NOT EXISTS ${QUARN_TS_RUNTIME}/src/lib.c)
  message(FATAL_ERROR "tree-sitter sources missing: run `npm ci --ignore-scripts` in third_party/grammars "
                      "(scripts/setup does this)")
endif()

set(QUARN_PATCHES ${PROJECT_SOURCE_DIR}/third_party/patches)
# Patches every grammar's generated header whose lexer looks characters up in sets.
set(QUARN_GRAMMAR_HEADER_PATCH ${QUARN_PATCHES}/tree-sitter-grammar-character-sets.patch)

# quarn_patched_copy(<name> <src dir> <copy dir> [DIRS <subdirs...>] STAMP <files...> PATCHES <patches...>
#                    [GRAMMARS <subdirs...>]):
# <copy dir> becomes a copy of <src dir> (or of only its DIRS, in their places) with the patches of
# third_party/patches applied (each says why), made again whenever one of the STAMP files (those the
# patches touch) or a patch changes. GRAMMARS names the grammar source directories in the copy ("."
# for the copy itself): the generated header of each takes QUARN_GRAMMAR_HEADER_PATCH where it defines
# the character-set lookup that patch changes.
function(quarn_patched_copy name src copy)
  cmake_parse_arguments(ARG "" "" "DIRS;STAMP;PATCHES;GRAMMARS" ${ARGN})
  set(header_dirs "")
  foreach(dir ${ARG_GRAMMARS})
    file(STRINGS ${src}/${dir}/tree_sitter/parser.h lookup REGEX "^static inline bool set_contains\\(")
    if(lookup)
      list(APPEND header_dirs ${dir})
      list(APPEND ARG_STAMP ${dir}/tree_sitter/parser.h)
    endif()
  endforeach()
  set(all_patches ${ARG_PATCHES})
  if(header_dirs)
    list(APPEND all_patches ${QUARN_GRAMMAR_HEADER_PATCH})
  endif()
  set(stamp "")
  foreach(file ${ARG_STAMP})
    file(SHA256 ${src}/${file} hash)
    string(APPEND stamp ${hash})
  endforeach()
  foreach(patch ${all_patches})
    file(SHA256 ${patch} hash)
    string(APPEND stamp ${hash})
  endforeach()
  if(NOT EXISTS ${copy}/.stamp OR NOT stamp STREQUAL "$CACHE{QUARN_PATCH_STAMP_${name}}")
    file(REMOVE_RECURSE ${copy})
    if(ARG_DIRS)
      foreach(subdir ${ARG_DIRS})
        file(COPY ${src}/${subdir}/ DESTINATION ${copy}/${subdir})
      endforeach()
    else()
      file(COPY ${src}/ DESTINATION ${copy})
    endif()
    foreach(patch ${ARG_PATCHES})
      quarn_apply_patch(${patch} ${copy})
    endforeach()
    foreach(dir ${header_dirs})
      quarn_apply_patch(${QUARN_GRAMMAR_HEADER_PATCH} ${copy}/${dir})
    endforeach()
    file(WRITE ${copy}/.stamp "${stamp}")
    set(QUARN_PATCH_STAMP_${name} "${stamp}" CACHE INTERNAL "")
  endif()
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${all_patches})
endfunction()

# Applies <patch> in <dir>, exactly where its context lies (no fuzz: a patch must never land elsewhere
# in a file that lacks what it changes).
function(quarn_apply_patch patch dir)
  execute_process(COMMAND patch -p1 --quiet --forward --fuzz=0 -i ${patch}
                  WORKING_DIRECTORY ${dir} RESULT_VARIABLE patched)
  if(NOT patched EQUAL 0)
    message(FATAL_ERROR "could not apply ${patch} in ${dir}")
  endif()
endfunction()

# The runtime's copy holds its sources and its public header, which a patch extends too.
set(QUARN_TS_RUNTIME_COPY ${CMAKE_BINARY_DIR}/tree-sitter-runtime)
quarn_patched_copy(runtime ${QUARN_TS_RUNTIME} ${QUARN_TS_RUNTIME_COPY}
  STAMP include/tree_sitter/api.h src/language.c src/language.h src/lexer.c src/lexer.h src/node.c src/parser.c
        src/stack.c src/stack.h src/subtree.c src/subtree.h
  PATCHES ${QUARN_PATCHES}/tree-sitter-lexer-column.patch
          ${QUARN_PATCHES}/tree-sitter-node-work-lists.patch
          ${QUARN_PATCHES}/tree-sitter-stack-work-lists.patch
          ${QUARN_PATCHES}/tree-sitter-operation-count.patch
          ${QUARN_PATCHES}/tree-sitter-lexer-position.patch
          ${QUARN_PATCHES}/tree-sitter-dense-parse-table.patch
          ${QUARN_PATCHES}/tree-sitter-subtree-scanner-state.patch
          ${QUARN_PATCHES}/tree-sitter-plain-subtree-counts.patch
          ${QUARN_PATCHES}/tree-sitter-lexer-advance.patch)

# quarn_runtime_library(<target> <lib dir>): the runtime's one translation unit src/lib.c of <lib dir>,
# beside its public header in include/, as a static library compiled with warnings off.
function(quarn_runtime_library target lib_dir)
  add_library(${target} STATIC ${lib_dir}/src/lib.c)
  target_include_directories(${target} PUBLIC ${lib_dir}/include PRIVATE ${lib_dir}/src)
  target_compile_definitions(${target} PRIVATE _POSIX_C_SOURCE=200112L _DEFAULT_SOURCE)
  target_compile_options(${target} PRIVATE -w -std=c11)
endfunction()

# quarn_grammar_library(<target> <src dir>): parser.c plus scanner.c when present, as a static library
# compiled with warnings off.
function(quarn_grammar_library target dir)
  set(sources ${dir}/parser.c)
  if(EXISTS ${dir}/scanner.c)
    list(APPEND sources ${dir}/scanner.c)
  endif()
  add_library(${target} STATIC ${sources})
  target_include_directories(${target} PRIVATE ${dir})
  target_compile_options(${target} PRIVATE -w -std=c11)
endfunction()

quarn_runtime_library(tree_sitter_runtime ${QUARN_TS_RUNTIME_COPY})

# quarn_add_grammar(<name> <package-relative src dir> [PATCHED <copy of src dir>] [<patches...>]):
# parser.c plus scanner.c when present, compiled from a copy with the generated header's patch and the
# patches named (they may touch scanner.c only), or from the copy PATCHED names, made beforehand for a
# package whose scanner lies outside its src dir. Each grammar's name and its package's own source
# directory are kept in global properties (QUARN_GRAMMARS, QUARN_GRAMMAR_DIR_<name>), from which the
# benchmarks build the plain runtime.
function(quarn_add_grammar name src_dir)
  cmake_parse_arguments(ARG "" "PATCHED" "" ${ARGN})
  set(dir ${QUARN_NODE_MODULES}/${src_dir})
  set_property(GLOBAL APPEND PROPERTY QUARN_GRAMMARS ${name})
  set_property(GLOBAL PROPERTY QUARN_GRAMMAR_DIR_${name} ${dir})
  if(ARG_PATCHED)
    set(dir ${ARG_PATCHED})
  else()
    set(stamp "")
    if(ARG_UNPARSED_ARGUMENTS)
      set(stamp scanner.c)
    endif()
    set(copy ${CMAKE_BINARY_DIR}/tree-sitter-${name}/src)
    quarn_patched_copy(${name} ${dir} ${copy} STAMP ${stamp} PATCHES ${ARG_UNPARSED_ARGUMENTS} GRAMMARS .)
    set(dir ${copy})
  endif()
  quarn_grammar_library(tree_sitter_${name} ${dir})
  # The patched scanners share third_party/patches/failed_scans.h.
  target_include_directories(tree_sitter_${name} PRIVATE ${QUARN_PATCHES})
  target_link_libraries(tree_sitter_${name} PUBLIC tree_sitter_runtime)
endfunction()

# The TypeScript and PHP packages keep their scanner in common/scanner.h, which each dialect's
# scanner.c includes from two levels up: their patched copies keep that layout.
set(QUARN_TYPESCRIPT_COPY ${CMAKE_BINARY_DIR}/tree-sitter-typescript)
quarn_patched_copy(typescript ${QUARN_NODE_MODULES}/tree-sitter-typescript ${QUARN_TYPESCRIPT_COPY}
  DIRS typescript/src tsx/src common
  STAMP typescript/src/scanner.c tsx/src/scanner.c common/scanner.h
  PATCHES ${QUARN_PATCHES}/tree-sitter-typescript-scanner-failed-scans.patch
  GRAMMARS typescript/src tsx/src)
set(QUARN_PHP_COPY ${CMAKE_BINARY_DIR}/tree-sitter-php)
quarn_patched_copy(php ${QUARN_NODE_MODULES}/tree-sitter-php ${QUARN_PHP_COPY}
  DIRS php/src common
  STAMP php/src/scanner.c common/scanner.h
  PATCHES ${QUARN_PATCHES}/tree-sitter-php-scanner-failed-scans.patch
  GRAMMARS php/src)

quarn_add_grammar(python     tree-sitter-python/src ${QUARN_PATCHES}/tree-sitter-python-scanner-layout.patch
                                                   ${QUARN_PATCHES}/tree-sitter-python-scanner-state-reuse.patch)
quarn_add_grammar(typescript tree-sitter-typescript/typescript/src PATCHED ${QUARN_TYPESCRIPT_COPY}/typescript/src)
quarn_add_grammar(tsx        tree-sitter-typescript/tsx/src PATCHED ${QUARN_TYPESCRIPT_COPY}/tsx/src)
quarn_add_grammar(go         tree-sitter-go/src)
quarn_add_grammar(java       tree-sitter-java/src)
quarn_add_grammar(dart       @sengac/tree-sitter-dart/src
                  ${QUARN_PATCHES}/tree-sitter-dart-scanner-failed-scans.patch)
quarn_add_grammar(rust       tree-sitter-rust/src ${QUARN_PATCHES}/tree-sitter-rust-scanner-failed-scans.patch)
quarn_add_grammar(php        tree-sitter-php/php/src PATCHED ${QUARN_PHP_COPY}/php/src)
quarn_add_grammar(c_sharp    tree-sitter-c-sharp/src)
quarn_add_grammar(ruby       tree-sitter-ruby/src ${QUARN_PATCHES}/tree-sitter-ruby-scanner-failed-scans.patch)
quarn_add_grammar(hcl        @tree-sitter-grammars/tree-sitter-hcl/src
                  ${QUARN_PATCHES}/tree-sitter-hcl-scanner-failed-scans.patch)
quarn_add_grammar(solidity   tree-sitter-solidity/src)
quarn_add_grammar(elixir     tree-sitter-elixir/src ${QUARN_PATCHES}/tree-sitter-elixir-scanner-failed-scans.patch)
quarn_add_grammar(clojure    @yogthos/tree-sitter-clojure/src)
quarn_add_grammar(scala      tree-sitter-scala/src
                  ${QUARN_PATCHES}/tree-sitter-scala-scanner-failed-scans.patch
                  ${QUARN_PATCHES}/tree-sitter-scala-scanner-argument-outdent.patch)
quarn_add_grammar(c          tree-sitter-c/src)
quarn_add_grammar(cpp        tree-sitter-cpp/src)
quarn_add_grammar(swift      tree-sitter-swift/src
                  ${QUARN_PATCHES}/tree-sitter-swift-scanner-state.patch
                  ${QUARN_PATCHES}/tree-sitter-swift-scanner-failed-scans.patch)
