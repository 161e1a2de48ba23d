// The wasm memory as bytes, current even after it grew on another thread.
Module["heapBytes"] = function () {
  if (wasmMemory.buffer != HEAPU8.buffer) updateGlobalBufferAndViews(wasmMemory.buffer);
  return HEAPU8;
};
