#pragma once
// The call sites a graph keeps unresolved.

#include <algorithm>
#include <cstddef>
#include <initializer_list>
#include <iterator>
#include <utility>
#include <vector>

#include "code-domain/file_parse.h"

namespace quarn_graph {

using quarn_code_domain::CallSite;

// Call sites in order, kept as the lists they were gathered in (a build's one per file): joining
// them into one list would hold every call site of a large repository twice while it is made. How
// the sites are split is no part of the value.
class CallSites {
 public:
  using List = std::vector<CallSite>;
  using value_type = CallSite;

  class const_iterator {
   public:
    using iterator_category = std::forward_iterator_tag;
    using value_type = CallSite;
    using difference_type = std::ptrdiff_t;
    using pointer = const CallSite*;
    using reference = const CallSite&;

    const_iterator() = default;
    reference operator*() const { return (*list_)[at_]; }
    pointer operator->() const { return &(*list_)[at_]; }
    const_iterator& operator++() {
      if (++at_ == list_->size()) {  // no list is empty, so the next one starts with a site
        ++list_;
        at_ = 0;
      }
      return *this;
    }
    const_iterator operator++(int) {
      const_iterator before = *this;
      ++*this;
      return before;
    }
    friend bool operator==(const const_iterator&, const const_iterator&) = default;

   private:
    friend class CallSites;
    explicit const_iterator(std::vector<List>::const_iterator list) : list_(list) {}

    std::vector<List>::const_iterator list_;
    std::size_t at_ = 0;
  };
  using iterator = const_iterator;

  CallSites() = default;
  CallSites(List sites) { append(std::move(sites)); }
  CallSites(std::initializer_list<CallSite> sites) : CallSites(List(sites)) {}

  // Adds the sites after those already here, without moving them.
  void append(List sites) {
    if (sites.empty()) return;
    size_ += sites.size();
    lists_.push_back(std::move(sites));
  }
  void push_back(CallSite site) {
    if (lists_.empty()) lists_.emplace_back();
    lists_.back().push_back(std::move(site));
    ++size_;
  }
  // Hands the lists over, in order, none of them empty, and leaves this empty.
  std::vector<List> take_lists() && {
    size_ = 0;
    return std::exchange(lists_, {});
  }

  std::size_t size() const { return size_; }
  bool empty() const { return size_ == 0; }
  const_iterator begin() const { return const_iterator(lists_.begin()); }
  const_iterator end() const { return const_iterator(lists_.end()); }

  friend bool operator==(const CallSites& a, const CallSites& b) {
    return a.size_ == b.size_ && std::equal(a.begin(), a.end(), b.begin());
  }

 private:
  std::vector<List> lists_;  // none empty
  std::size_t size_ = 0;
};

}  // namespace quarn_graph
