/*
 * Turns one Ruby source into a parse result by handing the shared kit a callback that runs the
 * tree walk. The grammar's symbol and field ids are resolved on first use and shared by every
 * later parse.
 */
#include "parsers/code/ruby/parse_file.h"

#include "core/text.h"
#include "parsers/code/ruby/front_end.h"

namespace quarn_parser_ruby {

// The local static is built once, even under concurrent first calls, and lives until program exit,
// so each RubyFile can hold a reference to it.
const Syntax& Syntax::get() {
  static const Syntax syntax = [] {
    quarn_kit::Vocabulary v(quarn_ts::Grammar::Ruby);
    Syntax s{
        .assignment = v.symbol("assignment"),
        .block = v.symbol("block"),
        .call = v.symbol("call"),
        .class_ = v.symbol("class"),
        .constant = v.symbol("constant"),
        .do_block = v.symbol("do_block"),
        .identifier = v.symbol("identifier"),
        .method = v.symbol("method"),
        .module = v.symbol("module"),
        .pair = v.symbol("pair"),
        .self = v.symbol("self"),
        .singleton_class = v.symbol("singleton_class"),
        .singleton_method = v.symbol("singleton_method"),
        .string = v.symbol("string"),
        .arguments = v.field("arguments"),
        .block_field = v.field("block"),
        .body = v.field("body"),
        .key = v.field("key"),
        .left = v.field("left"),
        .method_field = v.field("method"),
        .name = v.field("name"),
        .receiver = v.field("receiver"),
        .value = v.field("value"),
    };
    // Must follow the initializer above, whose lookups determine which names are missing.
    s.unknown = v.unknown();
    return s;
  }();
  return syntax;
}

// Leaves `assigned` false, since that depends on the parent node; FileWalk::leave sets it
// afterwards.
Call Call::of(const RubyFile& f, TSNode call) {
  return {call, field(call, f.syn.receiver), f.text(field(call, f.syn.method_field))};
}

// Trims both quote kinds, so 'users#show' and "users#show" both give users#show.
std::string_view string_inner(const RubyFile& f, TSNode string) {
  return quarn_core::trim_chars(f.text(string), "'\"");
}

quarn_kit::EntryResult parse_file(const quarn_kit::FileInput& input) {
  return quarn_kit::parse_with<RubyFile>(input, [](RubyFile& f, TSNode root) {
    walk_file(f, root);
  });
}

const std::vector<std::string>& unknown_names(quarn_ts::Grammar) { return Syntax::get().unknown; }

}  // namespace quarn_parser_ruby
