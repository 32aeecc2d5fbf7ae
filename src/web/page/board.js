// The board on its serial port (Web Serial): the show's module makes the
// frames at the line's pace, each new picture and the one that stands
// again; the page writes them and wakes when the next is due.
import { say } from "./language.js";

const connectButton = document.getElementById("connect");
const usbState = document.getElementById("usb-state");
let M = null;  // the show, once ready
let board = null;  // { port, writer, timer }

async function connectBoard() {
  try {
    const port = await navigator.serial.requestPort();
    await port.open({ baudRate: Number("{{serial_baud}}") });  // the core's line rate (kSerialBaud)
    board = { port, writer: port.writable.getWriter(), timer: 0 };
  } catch (error) {
    usbState.textContent = say("{{usb_lost}}") + error.message;
    return;
  }
  connectButton.textContent = say("{{usb_disconnect}}");
  usbState.textContent = say("{{usb_connected}}");
  feedBoard();
}

function dropBoard(why) {
  if (!board) return;
  clearTimeout(board.timer);
  const { port, writer } = board;
  board = null;
  writer.releaseLock();
  port.close().catch(() => {});
  connectButton.textContent = say("{{usb_connect}}");
  usbState.textContent = why && say("{{usb_lost}}") + why;
}

function feedBoard() {
  if (!board || !M) return;
  clearTimeout(board.timer);
  const at = M._rl_serial_take(performance.now());
  if (at) {
    const frame = M.HEAPU8.slice(at, at + M._rl_serial_frame_size());
    board.writer.write(frame).catch((error) => dropBoard(error.message));
  }
  const due = M._rl_serial_due();
  if (board && due >= 0) board.timer = setTimeout(feedBoard, Math.max(0, Math.ceil(due - performance.now())));
}

// Takes nothing; ready(M) hands it the show once there is one, feed() is
// called whenever the show may have a new picture.
export function serialBoard() {
  if (navigator.serial) {
    connectButton.hidden = false;
    document.getElementById("usb-note").textContent = say("{{usb_note}}");
    connectButton.addEventListener("click", () => (board ? dropBoard("") : connectBoard()));
  }
  return { ready(module) { M = module; }, feed: feedBoard };
}
