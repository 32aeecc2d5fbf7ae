// The show's memory as the page reaches it: texts in and out of the
// buffers the core lends. Each takes the show's module, M.

// A NUL-ended text the core wrote at `at`.
export function cString(M, at) {
  return new TextDecoder().decode(M.HEAPU8.subarray(at, M.HEAPU8.indexOf(0, at)));
}

// The text in the show buffer (the buffer may grow the heap: HEAPU8 after it).
export function toShowBuffer(M, bytes) {
  M.HEAPU8.set(bytes, M._rl_show_buffer(bytes.length));
}

// The text in the text buffer, whole: the core sees what it refuses.
export function toTextBuffer(M, text) {
  const bytes = new TextEncoder().encode(text);
  M.HEAPU8.set(bytes, M._rl_text_buffer(bytes.length));
}
