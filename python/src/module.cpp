// SPDX-License-Identifier: MIT
// The extension module mulo_res._mulo_res: numpy arrays in and out of the
// converters of converter.h. Every call into the library runs with the GIL
// released, and the library's lines of the call are logged after it (see
// log_bridge.h).
#include <dlfcn.h>
#include <pybind11/numpy.h>
#include <pybind11/pybind11.h>

#include <climits>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "converter.h"
#include "log_bridge.h"
#include "samples.h"
#include "whole_signal.h"

#ifndef MULO_RES_PY_VERSION
#error "MULO_RES_PY_VERSION must be defined by the build"
#endif
#ifndef MULO_RES_PY_LIBRARY_FROM
#error "MULO_RES_PY_LIBRARY_FROM must be defined by the build"
#endif

namespace py = pybind11;

namespace mulo_py {
namespace {

// Carries numpy arrays through a Converter and back. read_frames checks an array and turns it into
// interleaved int16 samples, without_gil runs the conversion, and make_output builds an array with
// the input's dtype and number of dimensions. PyResampler keeps one Converter and the format of
// the last block between calls, while resample creates a Converter for a single signal. The
// module's init function maps LibraryError to Python exceptions, registers the functions and the
// class, and installs the log bridge with its removal at exit.
enum class SampleType { kInt16, kFloat32, kFloat64 };

// Frames of one numpy array, as contiguous interleaved int16 values.
struct Frames {
  SampleType type = SampleType::kInt16;
  int ndim = 1;
  std::size_t frames = 0;
  int32_t channels = 1;
  py::array keep;                  // the contiguous int16 array when the input was int16
  std::vector<int16_t> converted;  // the values of a float array
  // Stays 0 for int16 input, which needs no conversion of values.
  int64_t clipped = 0;
  // Called with the GIL released, so it must stay a plain pointer read that touches no reference
  // count. The pointer is valid as long as this object lives and its arrays are not changed.
  const int16_t* data() const {
    return type == SampleType::kInt16 ? static_cast<const int16_t*>(keep.data()) : converted.data();
  }
};

// Being noreturn lets sample_type end in a call to it without a return statement.
[[noreturn]] void value_error(const std::string& what) { throw py::value_error(what); }

// Runs f with the GIL released, then logs the library's lines of the call.
template <typename F>
auto without_gil(F&& f) {
  // The destructor also runs when f throws, so the lines of a failed call are logged before its
  // exception reaches Python.
  struct Emit {
    ~Emit() { emit_pending_lines(); }
  } emit;  // destroyed last: the GIL is back by then
  // From here until return f must not use Python objects, and its result must be a plain C++
  // value, because that is built before the GIL is taken back.
  py::gil_scoped_release release;
  return f();
}

// Looks only at kind and item size, so unsigned 16-bit integers are refused. Byte order and
// strides need no test here: the array_t conversions that follow deliver native, contiguous
// values.
SampleType sample_type(const py::array& a) {
  const py::dtype dt = a.dtype();
  if (dt.kind() == 'i' && dt.itemsize() == 2) return SampleType::kInt16;
  if (dt.kind() == 'f' && dt.itemsize() == 4) return SampleType::kFloat32;
  if (dt.kind() == 'f' && dt.itemsize() == 8) return SampleType::kFloat64;
  value_error("samples of dtype " + py::str(py::object(dt)).cast<std::string>() +
              " are not accepted; use int16, float32 or float64");
}

template <typename T>
void convert_floats(const py::array& a, Frames* f) {
  auto c = py::array_t<T, py::array::c_style | py::array::forcecast>::ensure(a);
  if (!c) throw py::error_already_set();
  // c.size() counts samples over all channels, not frames.
  f->converted.resize(static_cast<std::size_t>(c.size()));
  f->clipped = float_to_int16(c.data(), f->converted.size(), f->converted.data());
}

// `channels` < 0: any channel count (taken from the shape).
Frames read_frames(const py::handle& obj, int32_t channels) {
  // Has to come before the reinterpret_borrow below, which does not check the type.
  if (!py::isinstance<py::array>(obj)) {
    value_error("expected a numpy array of shape (frames,) or (frames, channels), not " +
                py::str(py::type::handle_of(obj).attr("__name__")).cast<std::string>());
  }
  const py::array a = py::reinterpret_borrow<py::array>(obj);
  Frames f;
  f.type = sample_type(a);
  f.ndim = static_cast<int>(a.ndim());
  if (f.ndim == 1) {
    f.channels = 1;
  } else if (f.ndim == 2) {
    // Tested before the cast, which would cut a larger count down to another number.
    if (a.shape(1) > INT32_MAX) value_error("too many channels");
    f.channels = static_cast<int32_t>(a.shape(1));
  } else {
    value_error("expected an array of shape (frames,) or (frames, channels), not one of " +
                std::to_string(f.ndim) + " dimensions");
  }
  f.frames = static_cast<std::size_t>(a.shape(0));
  // A one-dimensional array counts as one channel, so a mono converter takes (n,) and (n, 1),
  // while a stereo one takes only (n, 2).
  if (channels >= 0 && f.channels != channels) {
    value_error("the converter has " + std::to_string(channels) + " channel(s); the array " +
                (f.ndim == 1 ? std::string("is one-dimensional (one channel)")
                             : "has " + std::to_string(f.channels)) +
                "; give shape (frames, " + std::to_string(channels) + ")" +
                (channels == 1 ? " or (frames,)" : ""));
  }
  switch (f.type) {
    case SampleType::kInt16: {
      // An array that is already contiguous int16 comes back as itself with a new reference, not
      // as a copy; the conversion then reads the caller's memory. Keeping it in f holds that
      // memory alive while the GIL is released.
      f.keep = py::array_t<int16_t, py::array::c_style | py::array::forcecast>::ensure(a);
      if (!f.keep) throw py::error_already_set();
      break;
    }
    case SampleType::kFloat32:
      convert_floats<float>(a, &f);
      break;
    case SampleType::kFloat64:
      convert_floats<double>(a, &f);
      break;
  }
  return f;
}

template <typename T>
py::array float_array(const std::vector<int16_t>& v, const std::vector<py::ssize_t>& shape) {
  // The product of shape must equal v.size(), since v.size() values are written into the new
  // array.
  py::array_t<T> out(shape);
  int16_to_float(v.data(), v.size(), out.mutable_data());
  return std::move(out);
}

// The output in the input's dtype and number of dimensions.
py::array make_output(const std::vector<int16_t>& v, SampleType type, int ndim, int32_t channels) {
  const py::ssize_t frames =
      static_cast<py::ssize_t>(v.size() / static_cast<std::size_t>(channels));
  std::vector<py::ssize_t> shape{frames};
  // Only the input's dimensions decide: (n, 1) comes back as (m, 1) and (n,) as (m,), though both
  // have one channel.
  if (ndim == 2) shape.push_back(channels);
  switch (type) {
    case SampleType::kFloat32:
      return float_array<float>(v, shape);
    case SampleType::kFloat64:
      return float_array<double>(v, shape);
    case SampleType::kInt16:
      // Leaves the switch for the int16 copy below, which needs no scaling.
      break;
  }
  py::array_t<int16_t> out(shape);
  std::copy(v.begin(), v.end(), out.mutable_data());
  return std::move(out);
}

void log_clipped(int64_t clipped) {
  // The usual case returns before logging is imported. The rest calls Python, so this function
  // must run with the GIL held, outside without_gil.
  if (clipped == 0) return;
  py::module_::import("logging")
      .attr("getLogger")("mulo_res")
      .attr("warning")("%d input samples beyond full scale were clipped", clipped);
}

// Resolves the name before a converter is created, so an unknown one is reported as ValueError
// with the accepted names.
int32_t quality_value(const std::string& name) {
  const int32_t q = quality_from_name(name);
  if (q < 0) {
    value_error("unknown quality '" + name +
                "' (default, medium or high): " + ZIR_Resampler_StrError(RES_ERR_INVALID_QUALITY));
  }
  return q;
}

std::unique_ptr<Converter> make_converter(int32_t in_rate, int32_t out_rate, int32_t channels,
                                          int32_t quality) {
  // A LibraryError from the constructor passes through without_gil, which takes the GIL back
  // before the exception is translated.
  return without_gil(
      [&] { return std::make_unique<Converter>(in_rate, out_rate, channels, quality); });
}

const char* engine_kind(int32_t id) {
  switch (id) {
    case ZIR_ENGINE_COPY:
      return "copy";
    case ZIR_ENGINE_RATIO:
      return "integer-ratio";
    case ZIR_ENGINE_POLYPHASE:
      return "polyphase";
    case ZIR_ENGINE_LINEAR:
      return "linear";
    case ZIR_ENGINE_HQ:
      return "high-quality";
    // An id not listed here still gives a text, so info() does not fail on it.
    default:
      return "unknown";
  }
}

// A streaming converter as Python sees it.
class PyResampler {
 public:
  PyResampler(int32_t in_rate, int32_t out_rate, int32_t channels, const std::string& quality)
      : conv_(make_converter(in_rate, out_rate, channels, quality_value(quality))) {}

  py::array process(const py::handle& block) {
    Frames f = read_frames(block, conv_->channels());
    // Counted before the conversion, so a block that the library then refuses is included in the
    // total.
    clipped_ += f.clipped;
    log_clipped(f.clipped);
    // Remembered for flush, which has no input array to take a dtype and shape from.
    last_ = {f.type, f.ndim};
    std::vector<int16_t> out;
    // feed may wait for the converter's mutex. Doing so without the GIL lets other Python threads
    // run meanwhile.
    without_gil([&] { conv_->feed(f.data(), f.frames, &out); });
    return make_output(out, f.type, f.ndim, conv_->channels());
  }

  // The frames kept back, padded; in the dtype and shape of the last block.
  py::array flush() {
    std::vector<int16_t> out;
    without_gil([&] { conv_->flush(&out); });
    // With nothing kept this is an empty array, in the format of the last block, or
    // one-dimensional int16 if there was none.
    return make_output(out, last_.type, last_.ndim, conv_->channels());
  }

  void reset() {
    without_gil([&] { conv_->reset(); });
    // Skipped when the library's reset throws, so the count then stays. last_ is left alone in
    // either case.
    clipped_ = 0;
  }

  void set_ratio_adjust(int32_t ppb) {
    without_gil([&] { conv_->set_ratio_adjust(ppb); });
  }

  // Takes 64 bits so that negative or very large numbers reach Converter::max_output, which hands
  // them on as out of range.
  int32_t max_output(int64_t frames) {
    return without_gil([&] { return conv_->max_output(frames); });
  }

  ZirResamplerInfo raw_info() {
    return without_gil([&] { return conv_->info(); });
  }

  py::dict info() {
    // All values but the granularity come from this one call and so describe the same moment.
    const ZirResamplerInfo ri = raw_info();
    py::dict d;
    d["in_rate"] = ri.in_rate;
    d["out_rate"] = ri.out_rate;
    d["channels"] = ri.channels;
    d["engine_id"] = ri.engine_id;
    d["engine_kind"] = engine_kind(ri.engine_id);
    d["engine"] = std::string(ri.engine);
    d["route"] = std::string(ri.route);
    d["filter"] = std::string(ri.filter);
    d["taps"] = ri.taps;
    d["up"] = ri.up;
    d["down"] = ri.down;
    // The cast makes this a floating-point quotient: 95 over 2 gives 47.5, not 47. The delay
    // property divides the adj_delay pair instead.
    d["delay"] = static_cast<double>(ri.delay_num) / ri.delay_den;
    d["delay_num"] = ri.delay_num;
    d["delay_den"] = ri.delay_den;
    d["block_multiple"] = ri.block_multiple;
    d["max_block"] = ri.max_block;
    d["bytes"] = ri.allocated_bytes;
    d["adjust_ppb"] = ri.adjust_ppb;
    d["ratio_num"] = ri.ratio_num;
    d["ratio_den"] = ri.ratio_den;
    d["position_num"] = ri.position_num;
    d["position_den"] = ri.position_den;
    d["adj_delay_num"] = ri.adj_delay_num;
    d["adj_delay_den"] = ri.adj_delay_den;
    // Can differ from block_multiple: with the integer-ratio engine and a down of 3 it is 3,
    // whatever block_multiple says.
    d["granularity"] = conv_->granularity();
    return d;
  }

  double delay() {
    const ZirResamplerInfo ri = raw_info();
    return static_cast<double>(ri.adj_delay_num) / static_cast<double>(ri.adj_delay_den);
  }

  void close() {
    // Only the library handle goes; conv_ itself stays, so closed, channels, the rates and
    // __repr__ still work afterwards.
    without_gil([&] { conv_->close(); });
  }

  // A converter being finalised may wait for the library's mutex: without
  // the GIL, so that the thread converting meanwhile can finish.
  ~PyResampler() {
    // This is the reset of the unique_ptr, which destroys the Converter, and not Converter::reset.
    without_gil([&] { conv_.reset(); });
  }

  // Waits for the converter's mutex with the GIL held, as pending() does. Code that runs under
  // that mutex must therefore never need the GIL, or the two threads would wait for each other.
  bool closed() { return conv_->closed(); }
  int64_t clipped() const { return clipped_; }
  std::size_t pending() { return conv_->pending_frames(); }
  int32_t channels() const { return conv_->channels(); }
  int32_t in_rate() const { return conv_->in_rate(); }
  int32_t out_rate() const { return conv_->out_rate(); }

 private:
  struct Last {
    SampleType type = SampleType::kInt16;
    int ndim = 1;
  };
  std::unique_ptr<Converter> conv_;
  // Total since creation or the last successful reset.
  int64_t clipped_ = 0;
  Last last_;
};

py::array resample(const py::handle& x, int32_t in_rate, int32_t out_rate,
                   const std::string& quality, bool aligned) {
  // The quality and the array are checked before a converter is created.
  const int32_t q = quality_value(quality);
  Frames f = read_frames(x, -1);
  log_clipped(f.clipped);
  std::vector<int16_t> out = without_gil([&] {
    // Local to the lambda, so the converter is created, used and destroyed without the GIL, also
    // when convert_whole throws.
    Converter c(in_rate, out_rate, f.channels, q);
    return convert_whole(c, f.data(), f.frames, aligned);
  });
  return make_output(out, f.type, f.ndim, f.channels);
}

std::string loaded_library_path() {
  Dl_info dl{};
  // Looks up the shared object by the address of one of its functions, which gives the library
  // actually loaded and not the one named at build time.
  if (dladdr(reinterpret_cast<void*>(&ZIR_Resampler_StrError), &dl) == 0 ||
      dl.dli_fname == nullptr) {
    return "unknown";
  }
  // Resolves symbolic links into a buffer that realpath allocates. If that fails the loader's own
  // name is used. The string copies the text, so freeing the buffer afterwards is fine, and free
  // accepts null.
  char* real = realpath(dl.dli_fname, nullptr);
  std::string path = real != nullptr ? real : dl.dli_fname;
  std::free(real);
  return path;
}

}  // namespace
}  // namespace mulo_py

PYBIND11_MODULE(_mulo_res, m) {
  using namespace mulo_py;
  m.doc() = "Bindings of libmulo_RES's public C interface.";

  // Static because the translator below has no captures, yet uses this object long after the init
  // function has returned.
  static py::exception<LibraryError> error(m, "Error", PyExc_RuntimeError);
  py::register_exception_translator([](std::exception_ptr p) {
    try {
      // Anything but a LibraryError leaves the try block again, and pybind11 passes it to the next
      // translator.
      if (p) std::rethrow_exception(p);
    } catch (const LibraryError& e) {
      // Tested before argument(), so running out of memory is a MemoryError whatever the flag
      // says.
      if (e.code() == RES_ERR_OUT_OF_MEMORY) {
        PyErr_SetString(PyExc_MemoryError, e.what());
      } else if (e.argument()) {
        PyErr_SetString(PyExc_ValueError, e.what());
      } else {
        // An instance is built by hand so that the numeric code can be attached. MemoryError and
        // ValueError above carry only the text.
        py::object value = py::reinterpret_borrow<py::object>(error.ptr())(e.what());
        value.attr("code") = e.code();
        PyErr_SetObject(error.ptr(), value.ptr());
      }
    }
  });

  m.attr("__version__") = MULO_RES_PY_VERSION;
  m.attr("LIBRARY_FROM") = MULO_RES_PY_LIBRARY_FROM;
  m.attr("RATIO_ADJUST_MAX_PPB") = ZIR_RATIO_ADJUST_MAX_PPB;
  m.attr("MAX_BLOCK_FRAMES") = RES_MAX_BLOCK_FRAMES;
  m.def("library_path", &loaded_library_path,
        "Path of the libmulo_RES shared object this module runs on.");
  m.def(
      "strerror", [](int32_t code) { return std::string(ZIR_Resampler_StrError(code)); },
      py::arg("code"), "The library's one-line text for a result code.");
  m.def(
      "aligned_frames",
      [](int64_t frames, int32_t in_rate, int32_t out_rate) {
        // in_rate is the divisor of the formula, so zero has to be refused here.
        if (in_rate <= 0 || frames < 0) value_error("frames >= 0 and in_rate > 0 needed");
        return aligned_frames(frames, in_rate, out_rate);
      },
      py::arg("frames"), py::arg("in_rate"), py::arg("out_rate"),
      "round(frames * out_rate / in_rate), halves rounded up: the length resample gives.");
  m.def(
      "float_to_int16",
      [](const py::handle& x) {
        Frames f = read_frames(x, -1);
        std::vector<py::ssize_t> shape{static_cast<py::ssize_t>(f.frames)};
        if (f.ndim == 2) shape.push_back(f.channels);
        py::array_t<int16_t> out(shape);
        const int16_t* src = f.data();
        // Copies even for int16 input, where src may be the caller's own array, so the result
        // never shares memory with x.
        std::copy(src, src + f.frames * static_cast<std::size_t>(f.channels), out.mutable_data());
        return py::make_tuple(out, f.clipped);
      },
      py::arg("x"), "The 16-bit samples the converters see for x, and how many were clipped.");
  m.def("resample", &resample, py::arg("x"), py::arg("in_rate"), py::arg("out_rate"),
        py::arg("quality") = "high", py::arg("aligned") = true,
        "Converts a whole signal of shape (frames,) or (frames, channels), int16, float32 or\n"
        "float64. aligned=True: the delay removed and silence fed after the input, giving\n"
        "round(frames * out_rate / in_rate) frames as zir-resample writes them; aligned=False:\n"
        "the converter's stream as it comes. The result has the input's dtype and shape.");

  py::class_<PyResampler>(m, "Resampler",
                          "A streaming converter: Resampler(in_rate, out_rate, channels, "
                          "quality='high').")
      .def(py::init<int32_t, int32_t, int32_t, const std::string&>(), py::arg("in_rate"),
           py::arg("out_rate"), py::arg("channels"), py::arg("quality") = "high")
      .def("process", &PyResampler::process, py::arg("block"),
           "Converts any number of frames; frames of an incomplete block are kept for the next\n"
           "call. Returns the output frames in the block's dtype and shape.")
      .def("flush", &PyResampler::flush,
           "Converts the kept frames, padded with silence to a block the converter accepts.")
      .def("reset", &PyResampler::reset,
           "Back to a fresh converter's state: history, kept frames and ratio adjustment.")
      .def("set_ratio_adjust", &PyResampler::set_ratio_adjust, py::arg("ppb"),
           "Moves the ratio by ppb parts per billion (medium and high quality only).")
      .def("max_output_frames", &PyResampler::max_output, py::arg("in_frames"),
           "The library's bound of the output of one block of in_frames (0 to 2048) frames.")
      .def("close", &PyResampler::close, "Releases the converter; later calls raise ValueError.")
      .def("__repr__",
           [](PyResampler& self) {
             // The rates and channel count are kept by the Converter itself, so this also works on
             // a closed one.
             return "<mulo_res.Resampler " + std::to_string(self.in_rate()) + " -> " +
                    std::to_string(self.out_rate()) + " Hz, " + std::to_string(self.channels()) +
                    (self.channels() == 1 ? " channel" : " channels") +
                    (self.closed() ? ", closed>" : ">");
           })
      .def_property_readonly("closed", &PyResampler::closed)
      .def_property_readonly("info", &PyResampler::info)
      .def_property_readonly("delay", &PyResampler::delay)
      .def_property_readonly("clipped", &PyResampler::clipped)
      .def_property_readonly("pending_frames", &PyResampler::pending)
      .def_property_readonly("channels", &PyResampler::channels)
      .def_property_readonly("in_rate", &PyResampler::in_rate)
      .def_property_readonly("out_rate", &PyResampler::out_rate)
      .def("__enter__", [](py::object self) { return self; })
      .def("__exit__", [](PyResampler& self, py::args) {
        self.close();
        // False tells Python not to suppress an exception raised inside the with block.
        return false;
      });

  // Installed without the GIL, as remove_log_bridge also does, since setting the handler may have
  // to wait for another thread inside the library.
  without_gil([] { install_log_bridge(); });
  // atexit functions run before the interpreter is torn down, while the last lines can still be
  // handed to logging.
  py::module_::import("atexit").attr("register")(py::cpp_function([]() { remove_log_bridge(); }));
}
