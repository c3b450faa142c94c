#pragma once
// Helpers on std::vector shared by the components.

#include <iterator>
#include <utility>
#include <vector>

namespace quarn_core {

// Moves every element of `from` to the end of `into`. An `into` without room of its own takes
// `from`'s storage whole instead of copying it over; one with room (reserved for what is to come)
// keeps it.
template <class T>
void move_append(std::vector<T>& into, std::vector<T>&& from) {
  if (into.capacity() == 0) {
    into = std::move(from);
    return;
  }
  into.insert(into.end(), std::make_move_iterator(from.begin()), std::make_move_iterator(from.end()));
}

}  // namespace quarn_core
