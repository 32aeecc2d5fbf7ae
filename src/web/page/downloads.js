// The downloads: made by the show's own WebAssembly in a worker, so that the
// page goes on answering while a long GIF is made.
import { say, sayMessage } from "./language.js";

// A file to the reader's disk, as a link's download.
export function saveAs(name, blob) {
  const link = document.createElement("a");
  link.href = URL.createObjectURL(blob);
  link.download = name;
  link.click();
  setTimeout(() => URL.revokeObjectURL(link.href), 60000);
}

// The worker's script: the show's loader (the page's first script) and
// this, which instantiates the module the page compiled and makes what each
// message asks for, reporting how far it is. It runs in the worker, so it
// reaches nothing of the page.
function downloadsWorker() {
  "use strict";
  let ready = null;
  onmessage = async ({ data }) => {
    if (data.module) {
      let reported = 0;
      ready = new Promise((resolve, fail) => RunlineModule({
        instantiateWasm(imports, receive) {
          WebAssembly.instantiate(data.module, imports).then((instance) => receive(instance, data.module), fail);
          return {};
        },
        onProgress(done, total) {
          if (done < total && performance.now() - reported < 50) return;
          reported = performance.now();
          postMessage({ progress: done / total });
        },
      }).then(resolve, fail));
      return;
    }
    let M;
    try {
      M = await ready;
    } catch (e) {
      return postMessage({ failed: String(e) });
    }
    const text = (at) => new TextDecoder().decode(M.HEAPU8.subarray(at, M.HEAPU8.indexOf(0, at)));
    if (data.kind === "png") {
      M.HEAPU8.set(data.picture, M._rle_picture());
    } else {
      const input = new TextEncoder().encode(data.show.text);
      M.HEAPU8.set(input, M._rle_input(input.length));
      const why = text(M._rle_use(data.show.kind));
      if (why) return postMessage({ failed: why });
    }
    const made = { gif: M._rle_gif, png: M._rle_png, board: M._rle_board_header }[data.kind]();
    if (!made) return postMessage({ failed: text(M._rle_failure()) });
    const bytes = M.HEAPU8.slice(M._rle_output(), M._rle_output() + M._rle_output_size());
    postMessage({ bytes }, [bytes.buffer]);
  };
}

const progress = document.getElementById("progress");
const cancelButton = document.getElementById("cancel");
const downloadState = document.getElementById("download-state");
let M = null;  // the show, once ready
let compiled = null;  // and its compiled module, which the worker instantiates again
let worker = null;
let workerUrl = null;
const jobs = [];  // asked for and not yet made, in order

function downloader() {
  if (worker) return worker;
  workerUrl ||= URL.createObjectURL(new Blob([document.getElementById("loader").textContent,
    `\n(${downloadsWorker})();\n`], { type: "text/javascript" }));
  worker = new Worker(workerUrl);
  worker.postMessage({ module: compiled });
  worker.onmessage = ({ data }) => {
    if (data.progress !== undefined) {
      progress.value = data.progress;
      return;
    }
    const job = jobs.shift();
    if (data.failed) downloadState.textContent = say("{{download_failed}}") + sayMessage(M, data.failed);
    else saveAs(job.name, new Blob([data.bytes], { type: job.type }));
    showJobs(job);
  };
  worker.onerror = (event) => {
    event.preventDefault();
    downloadState.textContent = say("{{download_failed}}") + event.message;
    stopWorker();
  };
  return worker;
}

function stopWorker() {
  if (worker) worker.terminate();
  worker = null;
  const job = jobs[0];
  jobs.length = 0;
  showJobs(job);
}

// The progress bar and "Отмена" while anything is being made; the focus
// goes back to the button that asked once they are gone.
function showJobs(finished) {
  const busy = jobs.length > 0;
  if (!busy && finished && document.activeElement === cancelButton) finished.button.focus();
  progress.hidden = cancelButton.hidden = !busy;
  if (!busy) return;
  progress.removeAttribute("value");  // until the worker says how far it is
  progress.setAttribute("aria-label", say("{{download_making}}") + jobs[0].button.textContent);
}

// A download asked for, of the show that plays ({ kind, text }).
function make(download, show) {
  const job = { ...download };
  const message = { kind: job.kind, show };
  // The picture on the sign now, as the exporter's PNG of this moment.
  if (job.kind === "png") message.picture = M.HEAPU8.slice(M._rl_picture(), M._rl_picture() + 96);
  downloadState.textContent = "";
  jobs.push(job);
  downloader().postMessage(message);
  showJobs();
}

// act runs an action once the show has started; playing() is the show the
// sign plays ({ kind, text }, as the worker takes it). ready(M, compiled)
// hands it the show and its compiled module.
export function downloads({ act, playing }) {
  const kinds = [
    { button: document.getElementById("gif"), kind: "gif", name: "{{download_gif_name}}", type: "image/gif" },
    { button: document.getElementById("png"), kind: "png", name: "{{download_png_name}}", type: "image/png" },
    { button: document.getElementById("board"), kind: "board", name: "{{download_board_name}}", type: "text/x-c" },
  ];
  for (const download of kinds) {
    download.button.addEventListener("click", () => act(() => make(download, playing())));
  }
  cancelButton.addEventListener("click", () => {
    stopWorker();
    downloadState.textContent = say("{{download_cancelled}}");
  });
  return { ready(module, compiledModule) { M = module; compiled = compiledModule; } };
}
