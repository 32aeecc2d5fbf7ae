// What the downloads' entry points (encoder_bindings.cpp) call in the
// page's script: the worker that makes a download hears how far it is.
mergeInto(LibraryManager.library, {
  rle_progress: function (done, total) {
    if (Module["onProgress"]) Module["onProgress"](done, total);
  },
});
