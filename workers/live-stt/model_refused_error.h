#pragma once

#include <stdexcept>

// The sherpa-onnx library refused to build a recogniser or a voice-activity detector from the model files
// it was given: a verdict on the files, which the worker reports as such (live_stt_protocol::ModelRefused),
// unlike a library that cannot be loaded or any other failure of the start.
class ModelRefusedError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};
