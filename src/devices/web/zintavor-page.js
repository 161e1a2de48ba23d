// The page around the program: loads the threaded build where the page is cross-origin
// isolated (else the single-threaded one), shows its screen on the canvas at 4:3, feeds it
// the keyboard, saves PNGs, replays #play= links, and offers window.zintavor to tests.
"use strict";

(function () {
  const params = new URLSearchParams(location.search);
  const isolated = self.crossOriginIsolated === true && typeof SharedArrayBuffer !== "undefined";
  // ?build=single tries the fallback where threads would work too.
  const build = isolated && params.get("build") !== "single" ? "threads" : "single";
  // ?threads=N draws on N threads, as ZINTAVOR_THREADS does for the native programs.
  const threads = params.get("threads");

  const canvas = document.getElementById("screen");
  const statusLine = document.getElementById("status");
  const helpPanel = document.getElementById("help");
  const endingPanel = document.getElementById("ending");
  const againButton = document.getElementById("again");
  let module = null;
  let api = null;
  let quitStatus = null;  // the status of an exit() call
  let lastLine = "";
  let readyResolve;
  const ready = new Promise((resolve) => (readyResolve = resolve));

  // A notice beside the status line for a while, as the window's title shows it.
  let early = "";
  function say(text) {
    if (api) api.notice(text);
    else early = text;
  }

  // ---- The headless script of the session, as a link ----
  // The program's status once it has ended, else null.
  function exitStatus() {
    if (quitStatus !== null) return quitStatus;
    const status = api ? api.exitStatus() : -1;
    return status >= 0 ? status : null;
  }

  function sessionLink() {
    const keys = api ? module.UTF8ToString(api.session()) : "";
    return location.origin + location.pathname + location.search + "#play=" +
      encodeURIComponent(keys);
  }

  async function copyLink() {
    const link = sessionLink();
    history.replaceState(null, "", link);
    try {
      await navigator.clipboard.writeText(link);
      say("Link to this session copied");
    } catch (e) {
      say("Link to this session in the address bar");
    }
  }

  // ---- PNG: indexed, with text chunks, deflated by the browser ----
  const crcTable = (() => {
    const t = new Uint32Array(256);
    for (let n = 0; n < 256; n++) {
      let c = n;
      for (let k = 0; k < 8; k++) c = c & 1 ? 0xedb88320 ^ (c >>> 1) : c >>> 1;
      t[n] = c >>> 0;
    }
    return t;
  })();

  function crc32(bytes) {
    let c = 0xffffffff;
    for (let i = 0; i < bytes.length; i++) c = crcTable[(c ^ bytes[i]) & 255] ^ (c >>> 8);
    return (c ^ 0xffffffff) >>> 0;
  }

  function chunk(type, data) {
    const out = new Uint8Array(12 + data.length);
    const view = new DataView(out.buffer);
    view.setUint32(0, data.length);
    for (let i = 0; i < 4; i++) out[4 + i] = type.charCodeAt(i);
    out.set(data, 8);
    view.setUint32(8 + data.length, crc32(out.subarray(4, 8 + data.length)));
    return out;
  }

  function latin1(text) {
    const out = new Uint8Array(text.length);
    for (let i = 0; i < text.length; i++) {
      const c = text.charCodeAt(i);
      out[i] = c < 256 ? c : 63;
    }
    return out;
  }

  async function deflate(bytes) {
    const stream = new Blob([bytes]).stream().pipeThrough(new CompressionStream("deflate"));
    return new Uint8Array(await new Response(stream).arrayBuffer());
  }

  // palette: 768 six-bit components; text: [[keyword, value], ...]
  async function encodePng(width, height, indices, palette, text) {
    const header = new Uint8Array(13);
    const hv = new DataView(header.buffer);
    hv.setUint32(0, width);
    hv.setUint32(4, height);
    header.set([8, 3, 0, 0, 0], 8);
    const plte = new Uint8Array(768);
    for (let i = 0; i < 768; i++) {
      const c = palette[i] & 63;
      plte[i] = (c << 2) | (c >> 4);
    }
    const raw = new Uint8Array((width + 1) * height);
    for (let y = 0; y < height; y++) {
      raw.set(indices.subarray(y * width, (y + 1) * width), y * (width + 1) + 1);
    }
    const parts = [new Uint8Array([137, 80, 78, 71, 13, 10, 26, 10]), chunk("IHDR", header),
                   chunk("PLTE", plte)];
    for (const [key, value] of text) {
      if (key === "Session" && /^[\x00-\x7f]*$/.test(value)) {
        // A session's keys are long: compressed, as the other programs write them (zTXt).
        const packed = await deflate(latin1(value));
        const body = new Uint8Array(key.length + 2 + packed.length);
        body.set(latin1(key + "\0\0"));
        body.set(packed, key.length + 2);
        parts.push(chunk("zTXt", body));
      } else if (/^[\x00-\x7f]*$/.test(value)) {
        // tEXt is Latin-1: a value beyond ASCII (a typed file name) goes in iTXt, as UTF-8.
        parts.push(chunk("tEXt", latin1(key + "\0" + value)));
      } else {
        const utf8 = new TextEncoder().encode(value);
        const head = latin1(key + "\0\0\0\0\0");
        const data = new Uint8Array(head.length + utf8.length);
        data.set(head);
        data.set(utf8, head.length);
        parts.push(chunk("iTXt", data));
      }
    }
    parts.push(chunk("IDAT", await deflate(raw)), chunk("IEND", new Uint8Array(0)));
    return new Blob(parts, { type: "image/png" });
  }

  // n bytes of wasm memory from ptr. The view is taken after ptr: the call that gave ptr
  // may have grown the memory, leaving an earlier view stale.
  function copyOut(ptr, n) {
    return module.heapBytes().slice(ptr, ptr + n);
  }

  let saved = 0;
  // Print Screen: the screen as it is. F12 (last): the last finished picture, before any
  // zoom box or read-out drawn over it.
  async function savePicture(last = false) {
    let w, h, indices, palette;
    if (last) {
      w = api.lastWidth();
      h = api.lastHeight();
      if (!w || !h) {
        say("No picture to save yet");
        return null;
      }
      indices = copyOut(api.lastPixels(), w * h);
      palette = copyOut(api.lastPalette(), 768);
    } else {
      const s = screen();
      w = s.width;
      h = s.height;
      indices = s.indices;
      palette = s.palette;
      if (!s.graphics) {
        w = api.textWidth();
        h = api.textHeight();
        indices = copyOut(api.textPixels(), w * h);
        palette = copyOut(api.textPalette(), 768);
      }
    }
    const text = module.UTF8ToString(api.pictureText(last ? 1 : 0)).split("\n")
      .filter((line) => line.includes("\t")).map((line) => line.split("\t", 2));
    if (!text.some(([key]) => key === "Software")) text.unshift(["Software", "Zintavor"]);
    const blob = await encodePng(w, h, indices, palette, [
      ...text,
      ["Zintavor keys", module.UTF8ToString(api.session())],
      ["Zintavor link", sessionLink()],
    ]);
    const name = "zintavor-" + String(++saved).padStart(4, "0") + ".png";
    const a = document.createElement("a");
    a.href = URL.createObjectURL(blob);
    a.download = name;
    document.body.appendChild(a);
    a.click();
    a.remove();
    setTimeout(() => URL.revokeObjectURL(a.href), 10000);
    say("Saved " + name + " in the browser's downloads");
    return name;
  }

  // ---- Opening a saved picture: its Session chunk replayed, as a link replays its keys ----
  async function inflate(bytes) {
    const stream = new Blob([bytes]).stream().pipeThrough(new DecompressionStream("deflate"));
    return new Uint8Array(await new Response(stream).arrayBuffer());
  }

  function latin1Text(bytes) {
    let text = "";
    for (let i = 0; i < bytes.length; i++) text += String.fromCharCode(bytes[i]);
    return text;
  }

  // The Session text of a PNG: null when it has none; throws when the file is damaged (not a
  // PNG, a chunk cut short or with a bad checksum, text that does not inflate).
  async function pictureSession(bytes) {
    const signature = [137, 80, 78, 71, 13, 10, 26, 10];
    if (bytes.length < 8 || signature.some((b, i) => bytes[i] !== b)) throw new Error("not a PNG file");
    const view = new DataView(bytes.buffer, bytes.byteOffset, bytes.byteLength);
    // Every chunk is checked, as libpng checks them for the other programs.
    let session = null;
    for (let pos = 8; pos + 12 <= bytes.length;) {
      const length = view.getUint32(pos);
      if (pos + 12 + length > bytes.length) throw new Error("damaged (a chunk is cut short)");
      const type = latin1Text(bytes.subarray(pos + 4, pos + 8));
      const body = bytes.subarray(pos + 8, pos + 8 + length);
      if (crc32(bytes.subarray(pos + 4, pos + 8 + length)) !== view.getUint32(pos + 8 + length)) {
        throw new Error(`damaged (a bad checksum in ${type})`);
      }
      const zero = body.indexOf(0);
      if (session === null && zero > 0 && latin1Text(body.subarray(0, zero)) === "Session") {
        if (type === "tEXt") session = latin1Text(body.subarray(zero + 1));
        if (type === "zTXt") {
          try {
            session = latin1Text(await inflate(body.subarray(zero + 2)));
          } catch (e) {
            throw new Error("damaged (its session does not inflate)");
          }
        }
      }
      if (type === "IEND") return session;
      pos += 12 + length;
    }
    throw new Error("damaged (it ends without IEND)");
  }

  // Replays the session in a fresh run of the program: the page starts again with it as its
  // link, so the screen is the picture's. Rejects, with the reason said, and changes nothing.
  async function openPicture(file, name = "the picture") {
    const bytes = file instanceof Uint8Array ? file : new Uint8Array(await file.arrayBuffer());
    let session;
    try {
      session = await pictureSession(bytes);
      if (session === null) throw new Error("it holds no session (no \"Session\" text chunk)");
      if (!api.checkScript(session)) {
        throw new Error("its session is damaged: " + module.UTF8ToString(api.error()));
      }
    } catch (e) {
      say(`Cannot open ${name}: ${e.message}`);
      throw e;
    }
    restartWith(session);
  }

  function restartWith(keys) {
    history.replaceState(null, "", location.pathname + location.search + "#play=" +
                         encodeURIComponent(keys));
    location.reload();
  }

  // ---- The journal: every session's keys in the browser's storage, the newest 50 kept ----
  const journalPrefix = "zintavor-session-";
  const journalKey = journalPrefix + new Date().toISOString();
  let journaled = "";

  function journals() {
    const keys = [];
    try {
      for (let i = 0; i < localStorage.length; i++) {
        const key = localStorage.key(i);
        if (key.startsWith(journalPrefix)) keys.push(key);
      }
    } catch (e) {
      return [];
    }
    return keys.sort();
  }

  function journal() {
    const keys = module.UTF8ToString(api.sessionLog());
    if (keys === journaled) return;
    journaled = keys;
    try {
      localStorage.setItem(journalKey, keys);
      const all = journals();
      for (const key of all.slice(0, Math.max(0, all.length - 50))) localStorage.removeItem(key);
    } catch (e) {
      // Storage full or refused: the session goes on without its journal.
    }
  }

  // The newest earlier session, but its last key.
  function resume() {
    const earlier = journals().filter((key) => key !== journalKey &&
                                       localStorage.getItem(key));
    if (!earlier.length) {
      say("No earlier session to resume");
      return;
    }
    restartWith(module.UTF8ToString(api.resumeText(localStorage.getItem(earlier.at(-1)))));
  }

  // ---- The screen model, for tests and saving ----
  function screen() {
    const graphics = api.graphics() !== 0;
    const width = api.width(), height = api.height();
    const result = { graphics, width, height, indices: null, palette: null,
                     text: module.UTF8ToString(api.text()) };
    if (graphics) {
      result.indices = copyOut(api.pixels(), width * height);
      result.palette = copyOut(api.palette(), 768);
    }
    return result;
  }

  // ---- Showing frames: sharp bilinear into the largest 4:3 area ----
  const source = document.createElement("canvas");
  const enlarged = document.createElement("canvas");
  let shownGeneration = -1;
  let shownSize = "";

  function layout() {
    const box = canvas.parentElement.getBoundingClientRect();
    let w = box.width, h = box.height;
    if (w * 3 >= h * 4) w = Math.floor(h * 4 / 3); else h = Math.floor(w * 3 / 4);
    const ratio = window.devicePixelRatio || 1;
    canvas.style.width = w + "px";
    canvas.style.height = h + "px";
    const size = Math.round(w * ratio) + "x" + Math.round(h * ratio);
    if (size !== shownSize) {
      shownSize = size;
      canvas.width = Math.max(1, Math.round(w * ratio));
      canvas.height = Math.max(1, Math.round(h * ratio));
      shownGeneration = -1;
    }
  }

  function present() {
    const generation = api.frameGeneration();
    if (generation === shownGeneration || generation === 0) return;
    shownGeneration = generation;
    api.frameLock();
    let w, h, image;
    try {
      w = api.frameWidth();
      h = api.frameHeight();
      image = new ImageData(new Uint8ClampedArray(copyOut(api.framePixels(), w * h * 4).buffer),
                            w, h);
    } finally {
      api.frameUnlock();
    }
    if (source.width !== w || source.height !== h) {
      source.width = w;
      source.height = h;
    }
    source.getContext("2d").putImageData(image, 0, 0);
    const kx = Math.max(1, Math.floor(canvas.width / w));
    const ky = Math.max(1, Math.floor(canvas.height / h));
    const out = canvas.getContext("2d");
    if (kx * w === canvas.width && ky * h === canvas.height) {
      out.imageSmoothingEnabled = false;
      out.drawImage(source, 0, 0, canvas.width, canvas.height);
      return;
    }
    if (enlarged.width !== kx * w || enlarged.height !== ky * h) {
      enlarged.width = kx * w;
      enlarged.height = ky * h;
    }
    const e = enlarged.getContext("2d");
    e.imageSmoothingEnabled = false;
    e.drawImage(source, 0, 0, enlarged.width, enlarged.height);
    out.imageSmoothingEnabled = true;
    out.imageSmoothingQuality = "medium";
    out.drawImage(enlarged, 0, 0, canvas.width, canvas.height);
  }

  function frame() {
    if (api && api.started()) {
      layout();
      present();
      journal();
      canvas.style.cursor = api.inZoomBox() ? "crosshair" : "";
      let text = early || module.UTF8ToString(api.status());
      const status = exitStatus();
      if (status !== null) {
        showEnding(status);
        if (status === 0) text = "Zintavor - the program has ended";
        else if (!text.includes("ended:")) text = `Zintavor - ended: ${lastLine}`;
      }
      statusLine.textContent = text;
    }
    requestAnimationFrame(frame);
  }

  // ---- Help, the end, starting again ----
  function showHelp() {
    if (!api) return;
    const lines = module.UTF8ToString(api.help()).replace(/\n$/, "").split("\n");
    helpPanel.textContent = "";
    const heading = document.createElement("b");
    heading.textContent = lines.shift();
    helpPanel.append(heading, "\n" + lines.join("\n"));
    helpPanel.hidden = false;
  }

  function hideHelp() {
    helpPanel.hidden = true;
    canvas.focus();
  }

  function toggleHelp() {
    if (helpPanel.hidden) showHelp();
    else hideHelp();
  }

  let endingShown = false;
  function showEnding(status) {
    if (endingShown) return;
    endingShown = true;
    againButton.hidden = false;
    if (status === 0) return;
    let text = "";
    try {
      text = module.UTF8ToString(api.ending());
    } catch (e) {
      // The runtime may refuse calls once the program has gone.
    }
    endingPanel.textContent = text.trim() || `The program ended with status ${status}.`;
    endingPanel.hidden = false;
  }

  // The program runs anew from its first screen: the page is loaded again without the link's
  // keys, which have been played.
  function startAgain() {
    history.replaceState(null, "", location.pathname + location.search);
    location.reload();
  }

  function toggleFullScreen() {
    if (document.fullscreenElement) document.exitFullscreen();
    else canvas.parentElement.requestFullscreen().catch(() => {});
  }

  const button = (id, action) => document.getElementById(id).addEventListener("click", (e) => {
    e.preventDefault();
    if (api) action();
    canvas.focus();
  });
  button("save-screen", () => savePicture(false));
  button("save-picture", () => savePicture(true));
  button("copy-link", () => copyLink());
  button("full-screen", () => toggleFullScreen());
  button("keys", () => toggleHelp());
  againButton.addEventListener("click", startAgain);

  // ---- The keyboard ----
  let leftAlt = false;
  let printScreenDown = false;

  const modifierCodes = new Set(["ShiftLeft", "ShiftRight", "ControlLeft", "ControlRight",
                                  "AltLeft", "AltRight", "MetaLeft", "MetaRight", "CapsLock",
                                  "NumLock", "AltGraph"]);

  function onKeyDown(e) {
    if (!api) return;
    if (e.code === "AltLeft") leftAlt = true;
    // The help overlay takes the key that closes it: the program never sees it.
    if (!helpPanel.hidden && !modifierCodes.has(e.code)) {
      e.preventDefault();
      if (!e.repeat) hideHelp();
      return;
    }
    const plain = !e.shiftKey && !e.ctrlKey && !e.altKey && !e.metaKey;
    if (e.code === "F1" && plain) {
      e.preventDefault();
      if (!e.repeat) showHelp();
      return;
    }
    if (e.code === "PrintScreen" || (e.code === "F12" && plain)) {
      e.preventDefault();
      if (e.code === "PrintScreen") printScreenDown = true;
      if (!e.repeat) savePicture(e.code === "F12");
      return;
    }
    if (e.code === "F9" && plain) {
      e.preventDefault();
      if (!e.repeat) copyLink();
      return;
    }
    if ((e.code === "F11" && plain) || ((e.code === "Enter" || e.code === "NumpadEnter") &&
                                       e.altKey)) {
      e.preventDefault();
      if (!e.repeat) toggleFullScreen();
      return;
    }
    if (e.metaKey || e.isComposing) return;
    const altGr = e.getModifierState && e.getModifierState("AltGraph");
    let mods = 0;
    if (e.shiftKey) mods |= 1;
    if (e.ctrlKey && !altGr) mods |= 2;
    if (e.altKey && !altGr) mods |= 4;
    if (e.altKey && !altGr && leftAlt) mods |= 8;
    if (e.getModifierState && e.getModifierState("NumLock")) mods |= 16;
    if (e.getModifierState && e.getModifierState("CapsLock")) mods |= 32;
    const points = Array.from(e.key);
    const character = points.length === 1 ? points[0].codePointAt(0) : 0;
    if (api.keyDown(e.code, character, mods)) e.preventDefault();
  }

  function onKeyUp(e) {
    if (!api) return;
    if (e.code === "AltLeft") leftAlt = false;
    // Some systems deliver only the release of Print Screen.
    if (e.code === "PrintScreen") {
      if (!printScreenDown) savePicture();
      printScreenDown = false;
      e.preventDefault();
      return;
    }
    api.keyUp(e.code);
  }

  // ---- The mouse in the zoom box: a drag, the wheel and a double click become its keys ----
  let dragFrom = null;
  function canvasPoint(e) {
    const box = canvas.getBoundingClientRect();
    return [Math.floor((e.clientX - box.left) * canvas.width / box.width),
            Math.floor((e.clientY - box.top) * canvas.height / box.height)];
  }
  canvas.addEventListener("mousedown", (e) => {
    if (e.button === 0) dragFrom = canvasPoint(e);
  });
  canvas.addEventListener("mouseup", (e) => {
    if (e.button !== 0 || !dragFrom || !api) return;
    const to = canvasPoint(e);
    const moved = Math.abs(to[0] - dragFrom[0]) + Math.abs(to[1] - dragFrom[1]);
    if (moved >= 4) api.mouseDrag(dragFrom[0], dragFrom[1], to[0], to[1], canvas.width, canvas.height);
    dragFrom = null;
  });
  canvas.addEventListener("dblclick", () => api && api.mouseDouble());
  canvas.addEventListener("wheel", (e) => {
    if (!api || !api.inZoomBox() || e.deltaY === 0) return;
    e.preventDefault();
    api.mouseWheel(e.deltaY < 0 ? 1 : -1);
  }, { passive: false });

  // ---- Pictures dropped on the page or chosen with its button ----
  window.addEventListener("dragover", (e) => e.preventDefault());
  window.addEventListener("drop", (e) => {
    e.preventDefault();
    const file = e.dataTransfer && e.dataTransfer.files[0];
    if (file && api) openPicture(file, file.name).catch(() => {});
  });
  const picker = document.getElementById("open-file");
  document.getElementById("open").addEventListener("click", () => picker.click());
  picker.addEventListener("change", () => {
    const file = picker.files[0];
    if (file && api) openPicture(file, file.name).catch(() => {});
    picker.value = "";
  });
  document.getElementById("resume").addEventListener("click", () => api && resume());

  window.addEventListener("keydown", onKeyDown);
  window.addEventListener("keyup", onKeyUp);
  window.addEventListener("blur", () => (leftAlt = false));

  // ---- The test interface ----
  function type(text) {
    if (!api || !api.type(String(text))) {
      throw new Error("zintavor.type: " + (api ? module.UTF8ToString(api.error()) : "not loaded"));
    }
  }

  function idle() {
    return new Promise((resolve) => {
      const check = () =>
        (api && (exitStatus() !== null || api.idle()) ? resolve() : setTimeout(check, 2));
      check();
    });
  }

  window.zintavor = { ready, type, idle, screen, build, link: sessionLink, save: savePicture,
                      open: openPicture, resume,
                      get helpShown() { return !helpPanel.hidden; },
                      get exitStatus() { return exitStatus(); },
                      get status() { return statusLine.textContent; } };

  // ---- Loading ----
  // Both builds draw with WebAssembly SIMD: a module of one function returning a v128 shows
  // whether this browser has it.
  const simd = WebAssembly.validate(new Uint8Array([0, 97, 115, 109, 1, 0, 0, 0, 1, 5, 1, 96, 0, 1,
    123, 3, 2, 1, 0, 10, 8, 1, 6, 0, 65, 0, 253, 17, 11]));

  function start() {
    if (!simd) {
      statusLine.textContent = "This browser lacks WebAssembly SIMD, which Zintavor needs";
      return;
    }
    const script = document.createElement("script");
    script.src = build + "/zintavor.js";
    script.onerror = () => (statusLine.textContent = "Could not load " + script.src);
    script.onload = async () => {
      module = await createZintavor({
        preRun: [(m) => {
          if (threads !== null) m.ENV.ZINTAVOR_THREADS = threads;
        }],
        print: (text) => {
          console.log(text);
          if (text.trim()) lastLine = text.trim();
        },
        printErr: (text) => console.warn(text),
        // The program called exit(), as the graphics library does on a fatal error; its last
        // screen stays on the canvas. (A return from main the device reports itself; the
        // runtime also comes here with 0 when the single build's main first yields.)
        quit: (status, toThrow) => {
          if (status !== 0) quitStatus = status;
          throw toThrow;
        },
      });
      // The exports are called directly, a string argument copied in by hand: in the single
      // build ccall would answer with a promise of the program's own wait whenever the program
      // is asleep, and its exit would reject that promise with no one to catch it.
      const w = (name, ret, args) => {
        const f = module["_" + name];
        if (!args.includes("string")) return f;
        return (...values) => {
          const copies = [];
          try {
            return f(...values.map((v, i) => {
              if (args[i] !== "string") return v;
              const size = module.lengthBytesUTF8(String(v)) + 1;
              const copy = module._malloc(size);
              module.stringToUTF8(String(v), copy, size);
              copies.push(copy);
              return copy;
            }));
          } finally {
            copies.forEach((copy) => module._free(copy));
          }
        };
      };
      api = {
        started: w("zin_web_started", "number", []),
        type: w("zin_web_type", "number", ["string"]),
        error: w("zin_web_error", "number", []),
        keyDown: w("zin_web_key_down", "number", ["string", "number", "number"]),
        keyUp: w("zin_web_key_up", null, ["string"]),
        idle: w("zin_web_idle", "number", []),
        waited: w("zin_web_waited", "number", []),
        exitStatus: w("zin_web_exit_status", "number", []),
        session: w("zin_web_session", "number", []),
        status: w("zin_web_status", "number", []),
        notice: w("zin_web_notice", null, ["string"]),
        help: w("zin_web_help", "number", []),
        ending: w("zin_web_ending", "number", []),
        frameGeneration: w("zin_web_frame_generation", "number", []),
        frameLock: w("zin_web_frame_lock", null, []),
        frameUnlock: w("zin_web_frame_unlock", null, []),
        frameWidth: w("zin_web_frame_width", "number", []),
        frameHeight: w("zin_web_frame_height", "number", []),
        framePixels: w("zin_web_frame_pixels", "number", []),
        graphics: w("zin_web_graphics", "number", []),
        width: w("zin_web_width", "number", []),
        height: w("zin_web_height", "number", []),
        pixels: w("zin_web_pixels", "number", []),
        palette: w("zin_web_palette", "number", []),
        text: w("zin_web_text", "number", []),
        textPixels: w("zin_web_text_pixels", "number", []),
        textPalette: w("zin_web_text_palette", "number", []),
        textWidth: w("zin_web_text_width", "number", []),
        textHeight: w("zin_web_text_height", "number", []),
        pictureText: w("zin_web_picture_text", "number", ["number"]),
        lastWidth: w("zin_web_last_width", "number", []),
        lastHeight: w("zin_web_last_height", "number", []),
        lastPixels: w("zin_web_last_pixels", "number", []),
        lastPalette: w("zin_web_last_palette", "number", []),
        sessionLog: w("zin_web_session_log", "number", []),
        checkScript: w("zin_web_check_script", "number", ["string"]),
        resumeText: w("zin_web_resume_text", "number", ["string"]),
        mouseDrag: w("zin_web_mouse_drag", null, ["number", "number", "number", "number",
                                                  "number", "number"]),
        mouseWheel: w("zin_web_mouse_wheel", null, ["number"]),
        mouseDouble: w("zin_web_mouse_double", null, []),
        inZoomBox: w("zin_web_in_zoom_box", "number", []),
      };
      const waitStart = () => {
        if (!api.started()) return setTimeout(waitStart, 2);
        if (early) {
          api.notice(early);
          early = "";
        }
        const hash = location.hash;
        if (hash.startsWith("#play=")) {
          try {
            type(decodeURIComponent(hash.slice(6)));
          } catch (e) {
            say(e.message);
          }
        }
        const waitReady = () => (api.waited() ? readyResolve() : setTimeout(waitReady, 2));
        waitReady();
      };
      waitStart();
      canvas.focus();
      requestAnimationFrame(frame);
    };
    document.head.appendChild(script);
  }

  start();
})();
