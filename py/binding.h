#pragma once
// A small layer over the CPython stable ABI: owned references, argument extraction and result
// conversion. Every entry point runs through call_guarded, so no C++ exception reaches the interpreter.

#define PY_SSIZE_T_CLEAN
#ifndef Py_LIMITED_API
#define Py_LIMITED_API 0x03080000
#endif
#include <Python.h>

#include <cstdint>
#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace quarn_py {

// An owned (strong) reference; releases it on destruction.
class PyRef {
 public:
  PyRef() = default;
  static PyRef steal(PyObject* object) { return PyRef(object); }
  static PyRef borrow(PyObject* object) {
    Py_XINCREF(object);
    return PyRef(object);
  }
  PyRef(const PyRef&) = delete;
  PyRef& operator=(const PyRef&) = delete;
  PyRef(PyRef&& other) noexcept : object_(std::exchange(other.object_, nullptr)) {}
  PyRef& operator=(PyRef&& other) noexcept {
    if (this != &other) {
      Py_XDECREF(object_);
      object_ = std::exchange(other.object_, nullptr);
    }
    return *this;
  }
  ~PyRef() { Py_XDECREF(object_); }

  PyObject* get() const { return object_; }
  PyObject* release() { return std::exchange(object_, nullptr); }
  explicit operator bool() const { return object_ != nullptr; }

 private:
  explicit PyRef(PyObject* object) : object_(object) {}
  PyObject* object_ = nullptr;
};

// Raised inside a binding body when a Python error is already set; call_guarded returns null for it.
struct PythonErrorSet {};

[[noreturn]] void raise(PyObject* type, const std::string& message);
[[noreturn]] inline void raise_value_error(const std::string& message) { raise(PyExc_ValueError, message); }
// ValueError for a message that names file system paths: its bytes are decoded as the file system's
// names are, so a path the caller passed reads back exactly as passed.
[[noreturn]] void raise_path_error(const std::string& message);

// Positional-or-keyword arguments of one call, matched against the parameter names in order.
class Args {
 public:
  struct Param {
    const char* name;
    bool required;
  };

  // Raises TypeError for a missing, repeated or unexpected argument.
  Args(const char* function, std::initializer_list<Param> params, PyObject* args, PyObject* kwargs);

  std::string str(std::size_t index) const;         // any str, as UTF-8; may hold NUL
  // A str or os.PathLike naming a file or directory, in the file system's encoding (so a name that
  // came from bytes through surrogateescape finds its file again); bytes are refused, an embedded NUL
  // raises ValueError.
  std::string path(std::size_t index) const;
  // A str or os.PathLike that only names a file, never opened, as UTF-8 like str().
  std::string path_name(std::size_t index) const;
  bool flag(std::size_t index, bool fallback) const;  // bool objects only
  std::uint64_t u64(std::size_t index, std::uint64_t fallback) const;
  std::optional<std::uint64_t> optional_u64(std::size_t index) const;  // None or left out: absent
  std::optional<std::string> optional_str(std::size_t index) const;    // None or left out: absent
  std::string str_or(std::size_t index, std::string_view fallback) const;
  std::vector<std::string> path_sequence(std::size_t index) const;  // paths; a single str is refused
  std::vector<std::uint64_t> u64_sequence(std::size_t index) const;

 private:
  [[noreturn]] void type_error(std::size_t index, const char* expected) const;
  [[noreturn]] void type_error_of(std::size_t index, const char* expected, PyObject* value) const;
  // The str a path argument stands for (os.fspath), or TypeError naming the argument.
  PyRef path_str(std::size_t index, PyObject* value, const char* expected) const;
  std::string path_of(std::size_t index, PyObject* value, const char* expected) const;
  // The items of a sequence argument (any sequence but a str), each passed to `convert`.
  template <class Item, class Convert>
  std::vector<Item> sequence(std::size_t index, const char* expected, Convert&& convert) const;

  const char* function_;
  std::vector<Param> params_;
  std::vector<PyObject*> values_;  // borrowed
};

// Conversions of results; each returns a new reference or throws PythonErrorSet.
PyRef to_py(std::string_view text);
PyRef to_py(std::uint64_t value);
PyRef to_py(double value);
PyRef to_py_bool(bool value);
PyRef none();
PyRef new_list(std::size_t size);
void list_set(PyObject* list, std::size_t index, PyRef item);  // steals the item
PyRef new_tuple(PyRef first, PyRef second);

// A method table entry; the calling convention follows from the function's signature.
inline PyMethodDef method_def(const char* name, PyObject* (*function)(PyObject*, PyObject*), const char* doc) {
  return {name, function, METH_NOARGS, doc};
}
inline PyMethodDef method_def(const char* name, PyObject* (*function)(PyObject*, PyObject*, PyObject*),
                              const char* doc) {
  // The interpreter calls it back with the three arguments that METH_KEYWORDS promises.
  return {name, reinterpret_cast<PyCFunction>(reinterpret_cast<void (*)()>(function)), METH_VARARGS | METH_KEYWORDS,
          doc};
}

// Sets `type` with the message; bytes that are not valid UTF-8 become U+FFFD, never a second error.
void set_error(PyObject* type, std::string_view message) noexcept;

// Runs a binding body, mapping C++ failures to Python exceptions: PythonErrorSet keeps the set error,
// std::exception becomes RuntimeError with its message, anything else RuntimeError "<non-string panic>".
template <class Body>
PyObject* call_guarded(Body&& body) noexcept {
  try {
    return body().release();
  } catch (const PythonErrorSet&) {
    return nullptr;
  } catch (const std::exception& e) {
    set_error(PyExc_RuntimeError, e.what());
  } catch (...) {
    set_error(PyExc_RuntimeError, "<non-string panic>");
  }
  return nullptr;
}

}  // namespace quarn_py
