# The tree-sitter runtime and the grammars come as C sources from the pinned npm packages in
# third_party/grammars (installed by `npm ci --ignore-scripts`). Each is compiled here as a static
# PIC library with warnings off; only parsers/code/common names their entry points.
set(QUARN_NODE_MODULES ${PROJECT_SOURCE_DIR}/third_party/grammars/node_modules)
set(QUARN_TS_RUNTIME ${QUARN_NODE_MODULES}/tree-sitter/vendor/tree-sitter/lib)
if(NOT EXISTS ${QUARN_TS_RUNTIME}/src/lib.c)
  message(FATAL_ERROR "tree-sitter sources missing: run `npm ci --ignore-scripts` in third_party/grammars "
                      "(scripts/setup does this)")
endif()

# The runtime is compiled from a copy with the patches of third_party/patches applied (each says why),
# made again whenever the sources or a patch change.
set(QUARN_TS_RUNTIME_PATCHES ${PROJECT_SOURCE_DIR}/third_party/patches/tree-sitter-lexer-column.patch)
set(QUARN_TS_RUNTIME_SRC ${CMAKE_BINARY_DIR}/tree-sitter-runtime/src)
file(SHA256 ${QUARN_TS_RUNTIME}/src/lexer.c runtime_stamp)
foreach(patch ${QUARN_TS_RUNTIME_PATCHES})
  file(SHA256 ${patch} patch_hash)
  string(APPEND runtime_stamp ${patch_hash})
endforeach()
if(NOT EXISTS ${QUARN_TS_RUNTIME_SRC}/.stamp OR NOT runtime_stamp STREQUAL "$CACHE{QUARN_TS_RUNTIME_STAMP}")
  file(REMOVE_RECURSE ${QUARN_TS_RUNTIME_SRC})
  file(COPY ${QUARN_TS_RUNTIME}/src/ DESTINATION ${QUARN_TS_RUNTIME_SRC})
  foreach(patch ${QUARN_TS_RUNTIME_PATCHES})
    execute_process(COMMAND patch -p1 --quiet --forward -i ${patch}
                    WORKING_DIRECTORY ${QUARN_TS_RUNTIME_SRC} RESULT_VARIABLE patched)
    if(NOT patched EQUAL 0)
      message(FATAL_ERROR "could not apply ${patch} to the tree-sitter runtime")
    endif()
  endforeach()
  file(WRITE ${QUARN_TS_RUNTIME_SRC}/.stamp "${runtime_stamp}")
  set(QUARN_TS_RUNTIME_STAMP "${runtime_stamp}" CACHE INTERNAL "")
endif()
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${QUARN_TS_RUNTIME_PATCHES})

add_library(tree_sitter_runtime STATIC ${QUARN_TS_RUNTIME_SRC}/lib.c)
target_include_directories(tree_sitter_runtime
  PUBLIC ${QUARN_TS_RUNTIME}/include
  PRIVATE ${QUARN_TS_RUNTIME_SRC})
target_compile_definitions(tree_sitter_runtime PRIVATE _POSIX_C_SOURCE=200112L _DEFAULT_SOURCE)
target_compile_options(tree_sitter_runtime PRIVATE -w -std=c11)

# quarn_add_grammar(<name> <package-relative src dir>): parser.c plus scanner.c when present.
function(quarn_add_grammar name src_dir)
  set(dir ${QUARN_NODE_MODULES}/${src_dir})
  set(sources ${dir}/parser.c)
  if(EXISTS ${dir}/scanner.c)
    list(APPEND sources ${dir}/scanner.c)
  endif()
  add_library(tree_sitter_${name} STATIC ${sources})
  target_include_directories(tree_sitter_${name} PRIVATE ${dir})
  target_compile_options(tree_sitter_${name} PRIVATE -w -std=c11)
  target_link_libraries(tree_sitter_${name} PUBLIC tree_sitter_runtime)
endfunction()

quarn_add_grammar(python     tree-sitter-python/src)
quarn_add_grammar(typescript tree-sitter-typescript/typescript/src)
quarn_add_grammar(tsx        tree-sitter-typescript/tsx/src)
quarn_add_grammar(go         tree-sitter-go/src)
quarn_add_grammar(java       tree-sitter-java/src)
quarn_add_grammar(dart       tree-sitter-dart/src)
quarn_add_grammar(rust       tree-sitter-rust/src)
quarn_add_grammar(php        tree-sitter-php/php/src)
quarn_add_grammar(c_sharp    tree-sitter-c-sharp/src)
quarn_add_grammar(ruby       tree-sitter-ruby/src)
quarn_add_grammar(hcl        @tree-sitter-grammars/tree-sitter-hcl/src)
quarn_add_grammar(solidity   tree-sitter-solidity/src)
quarn_add_grammar(elixir     tree-sitter-elixir/src)
quarn_add_grammar(clojure    @yogthos/tree-sitter-clojure/src)
quarn_add_grammar(scala      tree-sitter-scala/src)
quarn_add_grammar(c          tree-sitter-c/src)
quarn_add_grammar(cpp        tree-sitter-cpp/src)
quarn_add_grammar(swift      tree-sitter-swift/src)
