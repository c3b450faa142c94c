/*
 * Turns the arguments of a Python call into C++ values and C++ results into Python objects. Args
 * first matches positional and keyword arguments to parameter slots; its accessors then check and
 * convert one slot at a time. A failure leaves a Python error set and throws PythonErrorSet, which
 * call_guarded turns into a null return, so that exception must not be thrown without an error
 * set. The slots are borrowed, so an Args must not outlive the call's args and kwargs.
 */
#include "py/binding.h"

#include <cstring>

namespace quarn_py {
namespace {

void check(bool ok) {
  if (!ok) throw PythonErrorSet{};
}

// Only for C API calls that return a new reference: a borrowed one would be released once too
// often.
PyRef checked(PyObject* object) {
  check(object != nullptr);
  return PyRef::steal(object);
}

// Serves error messages, so its own failures are cleared and answered with "object" instead of
// replacing the error being reported. The name is read as an attribute because the limited API
// hides the type's fields.
std::string type_name(PyObject* object) {
  PyRef name = PyRef::steal(PyObject_GetAttrString(reinterpret_cast<PyObject*>(Py_TYPE(object)), "__name__"));
  if (!name) {
    PyErr_Clear();
    return "object";
  }
  PyRef bytes = PyRef::steal(PyUnicode_AsUTF8String(name.get()));
  if (!bytes) {
    PyErr_Clear();
    return "object";
  }
  return PyBytes_AsString(bytes.get());
}

// The UTF-8 bytes of a str object (which may hold NUL characters). With "surrogatepass" a lone
// surrogate is kept as its three bytes instead of raising an encoding error.
std::string utf8_of(PyObject* text, const char* errors = "strict") {
  PyRef bytes = checked(PyUnicode_AsEncodedString(text, "utf-8", errors));
  char* data = nullptr;
  Py_ssize_t size = 0;
  check(PyBytes_AsStringAndSize(bytes.get(), &data, &size) == 0);
  return std::string(data, static_cast<std::size_t>(size));
}

std::uint64_t u64_of(PyObject* number) {
  unsigned long long value = PyLong_AsUnsignedLongLong(number);
  // The all-ones value is both the error marker and the valid number 2^64-1, so only a pending
  // error tells them apart. A negative or too large int ends here with OverflowError.
  check(!(value == static_cast<unsigned long long>(-1) && PyErr_Occurred()));
  return value;
}

}  // namespace

void set_error(PyObject* type, std::string_view message) noexcept {
  PyObject* text = PyUnicode_DecodeUTF8(message.data(), static_cast<Py_ssize_t>(message.size()), "replace");
  if (!text) return;  // the decoding error (out of memory) stays set
  PyErr_SetObject(type, text);
  // PyErr_SetObject takes its own reference, so the one created here is still ours to release.
  Py_DECREF(text);
}

void raise(PyObject* type, const std::string& message) {
  set_error(type, message);
  throw PythonErrorSet{};
}

void raise_path_error(const std::string& message) {
  PyObject* text = PyUnicode_DecodeFSDefaultAndSize(message.data(), static_cast<Py_ssize_t>(message.size()));
  if (text) {  // otherwise the decoding error (out of memory) stays set
    PyErr_SetObject(PyExc_ValueError, text);
    Py_DECREF(text);
  }
  throw PythonErrorSet{};
}

Args::Args(const char* function, std::initializer_list<Param> params, PyObject* args, PyObject* kwargs)
    : function_(function), params_(params), values_(params.size(), nullptr) {
  Py_ssize_t positional = args ? PyTuple_Size(args) : 0;
  if (positional > static_cast<Py_ssize_t>(params_.size())) {
    raise(PyExc_TypeError, std::string(function_) + "() takes at most " + std::to_string(params_.size()) +
                               " arguments (" + std::to_string(positional) + " given)");
  }
  for (Py_ssize_t i = 0; i < positional; ++i) values_[i] = PyTuple_GetItem(args, i);
  if (kwargs) {
    PyObject* key = nullptr;
    PyObject* value = nullptr;
    Py_ssize_t pos = 0;
    while (PyDict_Next(kwargs, &pos, &key, &value)) {
      // A name that UTF-8 cannot encode matches no parameter and is reported as unexpected.
      std::string name = PyUnicode_Check(key) ? utf8_of(key, "surrogatepass") : std::string();
      // A search without a match ends with index equal to the parameter count, which the next
      // check reads as unexpected.
      std::size_t index = 0;
      while (index < params_.size() && name != params_[index].name) ++index;
      if (index == params_.size()) {
        raise(PyExc_TypeError,
              std::string(function_) + "() got an unexpected keyword argument '" + name + "'");
      }
      // Only a positional argument can have filled the slot already, since a dict holds a name
      // once: neighbours(1, node_id=2) ends here.
      if (values_[index]) {
        raise(PyExc_TypeError,
              std::string(function_) + "() got multiple values for argument '" + name + "'");
      }
      values_[index] = value;
    }
  }
  // Runs after both sources are merged, so a required argument may arrive either way. From here on
  // the slot of a required parameter is non-null; that of an optional one may be null.
  for (std::size_t i = 0; i < params_.size(); ++i) {
    if (params_[i].required && !values_[i]) {
      raise(PyExc_TypeError, std::string(function_) + "() missing required argument '" + params_[i].name + "'");
    }
  }
}

void Args::type_error(std::size_t index, const char* expected) const {
  type_error_of(index, expected, values_[index]);
}

// The value is passed separately because the offender may be one item of a sequence, or the result
// of os.fspath, and not the slot itself.
void Args::type_error_of(std::size_t index, const char* expected, PyObject* value) const {
  raise(PyExc_TypeError, std::string(function_) + "() argument '" + params_[index].name + "' must be " +
                             expected + ", not " + type_name(value));
}

// Does not test for an empty slot, so it fits required parameters; optional ones go through str_or
// or optional_str.
std::string Args::str(std::size_t index) const {
  PyObject* value = values_[index];
  if (!PyUnicode_Check(value)) type_error(index, "str");
  return utf8_of(value);
}

PyRef Args::path_str(std::size_t index, PyObject* value, const char* expected) const {
  // borrow adds a reference, so the caller owns the result whether it is the argument itself or a
  // new str.
  if (PyUnicode_Check(value)) return PyRef::borrow(value);
  PyRef text = PyRef::steal(PyOS_FSPath(value));
  if (!text) {
    // Not a path at all: say which argument. An error of the object's own __fspath__ stays as raised.
    if (!PyErr_ExceptionMatches(PyExc_TypeError)) throw PythonErrorSet{};
    // type_name calls back into the interpreter, which must not happen while an error is pending.
    PyErr_Clear();
    type_error_of(index, expected, value);
  }
  // Bytes name files in no encoding the rest of the system could print or compare.
  if (!PyUnicode_Check(text.get())) type_error_of(index, expected, text.get());
  return text;
}

std::string Args::path(std::size_t index) const {
  return path_of(index, values_[index], "str or os.PathLike");
}

std::string Args::path_name(std::size_t index) const {
  return utf8_of(path_str(index, values_[index], "str or os.PathLike").get());
}

std::string Args::path_of(std::size_t index, PyObject* value, const char* expected) const {
  // The temporary PyRef lives until the end of this statement, so the str stays valid while it is
  // encoded.
  PyRef bytes = checked(PyUnicode_EncodeFSDefault(path_str(index, value, expected).get()));
  char* data = nullptr;
  Py_ssize_t size = 0;
  check(PyBytes_AsStringAndSize(bytes.get(), &data, &size) == 0);
  std::string text(data, static_cast<std::size_t>(size));
  // A C string ends at its first NUL, so such a path could open a different file from the one
  // named.
  if (text.find('\0') != std::string::npos) {
    raise_value_error(std::string(function_) + "() argument '" + params_[index].name +
                      "' must not contain a NUL character");
  }
  return text;
}

std::string Args::str_or(std::size_t index, std::string_view fallback) const {
  // An explicit None is a filled slot and raises TypeError here, unlike in optional_str.
  return values_[index] ? str(index) : std::string(fallback);
}

bool Args::flag(std::size_t index, bool fallback) const {
  PyObject* value = values_[index];
  if (!value) return fallback;
  // The ints 0 and 1 are refused. True is a single object, so comparing pointers is enough.
  if (!PyBool_Check(value)) type_error(index, "bool");
  return value == Py_True;
}

std::uint64_t Args::u64(std::size_t index, std::uint64_t fallback) const {
  PyObject* value = values_[index];
  if (!value) return fallback;
  // Checked first so that the error names the argument. bool is a subclass of int, so True passes
  // as 1.
  if (!PyLong_Check(value)) type_error(index, "int");
  return u64_of(value);
}

std::optional<std::uint64_t> Args::optional_u64(std::size_t index) const {
  if (!values_[index] || values_[index] == Py_None) return std::nullopt;
  // The slot is known to be filled, so the fallback 0 is not used.
  return u64(index, 0);
}

std::optional<std::string> Args::optional_str(std::size_t index) const {
  if (!values_[index] || values_[index] == Py_None) return std::nullopt;
  return str(index);
}

template <class Item, class Convert>
std::vector<Item> Args::sequence(std::size_t index, const char* expected, Convert&& convert) const {
  PyObject* value = values_[index];
  // A str is itself a sequence: without this test "ab" would pass as the two paths "a" and "b".
  if (PyUnicode_Check(value) || !PySequence_Check(value)) type_error(index, expected);
  Py_ssize_t size = PySequence_Size(value);
  check(size >= 0);
  std::vector<Item> items;
  items.reserve(static_cast<std::size_t>(size));
  // The length is read again each round: a sequence may change while its items are converted.
  for (Py_ssize_t i = 0; i < PySequence_Size(value); ++i) {
    PyRef item = checked(PySequence_GetItem(value, i));
    items.push_back(convert(item.get()));
  }
  // A failing PySequence_Size returns -1, which ends the loop like a normal end; only the pending
  // error shows that the items are incomplete.
  check(!PyErr_Occurred());
  return items;
}

std::vector<std::string> Args::path_sequence(std::size_t index) const {
  constexpr const char* kExpected = "a sequence of str or os.PathLike";
  return sequence<std::string>(index, kExpected, [&](PyObject* item) { return path_of(index, item, kExpected); });
}

std::vector<std::uint64_t> Args::u64_sequence(std::size_t index) const {
  return sequence<std::uint64_t>(index, "a sequence of int", [&](PyObject* item) {
    if (!PyLong_Check(item)) type_error_of(index, "a sequence of int", item);
    return u64_of(item);
  });
}

PyRef to_py(std::string_view text) {
  // Texts of the system are UTF-8; a stray invalid byte becomes U+FFFD rather than an exception.
  return checked(PyUnicode_DecodeUTF8(text.data(), static_cast<Py_ssize_t>(text.size()), "replace"));
}

PyRef to_py(std::uint64_t value) { return checked(PyLong_FromUnsignedLongLong(value)); }
PyRef to_py(double value) { return checked(PyFloat_FromDouble(value)); }
PyRef to_py_bool(bool value) { return PyRef::borrow(value ? Py_True : Py_False); }
PyRef none() { return PyRef::borrow(Py_None); }
// The slots start out null, so list_set must fill each index before the list is handed to Python.
PyRef new_list(std::size_t size) { return checked(PyList_New(static_cast<Py_ssize_t>(size))); }

void list_set(PyObject* list, std::size_t index, PyRef item) {
  // PyList_SetItem takes over the reference even when it fails, so the item is released from its
  // PyRef beforehand.
  check(PyList_SetItem(list, static_cast<Py_ssize_t>(index), item.release()) == 0);
}

PyRef new_tuple(PyRef first, PyRef second) {
  // If this allocation throws, both items are still owned by the parameters and are released with
  // them.
  PyRef tuple = checked(PyTuple_New(2));
  check(PyTuple_SetItem(tuple.get(), 0, first.release()) == 0);
  check(PyTuple_SetItem(tuple.get(), 1, second.release()) == 0);
  return tuple;
}

}  // namespace quarn_py
