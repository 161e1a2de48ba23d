// The web version in headless Chromium and Firefox against zintavor-headless: recorded
// sessions typed through zintavor.type in both builds, one typed with real key events, one
// replayed from a #play= link, and a PNG saved with F12; seahorse valley's time set against the
// native program's. Puppeteer drives Chromium over CDP and Firefox over WebDriver BiDi. A browser that is not installed is reported as skipped.
// Usage: node web_test.mjs URL HEADLESS DATA_DIR NODE_DIR [URL_WITHOUT_ISOLATION]
// Browsers: ZIN_CHROMIUM, ZIN_FIREFOX (their programs), ZIN_FIREFOX_MISSING (why Firefox is
// not there, when its install failed).
import { spawnSync } from "node:child_process";
import fs from "node:fs";
import { createRequire } from "node:module";
import os from "node:os";
import path from "node:path";
import zlib from "node:zlib";

const [url, headlessArg, dataDir, nodeDir, plainUrl] = process.argv.slice(2);
const headless = path.resolve(headlessArg);
const require = createRequire(path.join(path.resolve(nodeDir), "package.json"));
const puppeteer = require("puppeteer-core");
const here = path.dirname(new URL(import.meta.url).pathname);
const sessionsDir = path.join(here, "..", "sessions", "data");
const scratch = fs.mkdtempSync(path.join(os.tmpdir(), "zintavor-web-"));

let failures = 0;
let label = "";  // the browser the checks run in
function check(ok, what) {
  console.log((ok ? "ok   " : "FAIL ") + label + ": " + what);
  if (!ok) failures++;
}

// ---- zintavor-headless and its shots ----
function runHeadless(name, script) {
  const dir = path.join(scratch, name);
  fs.mkdirSync(dir, { recursive: true });
  for (const f of fs.readdirSync(dataDir)) {
    if (f === "SUPERVGA.BGI" || f.endsWith(".MAP")) fs.copyFileSync(path.join(dataDir, f), path.join(dir, f));
  }
  fs.writeFileSync(path.join(dir, "session.script"), script);
  const run = spawnSync(headless, ["session.script"], { cwd: dir, timeout: 120000 });
  if (run.status !== 0 && run.status !== 3) throw new Error(`${name}: headless status ${run.status}`);
  return dir;
}

function readPng(file) {
  const data = Buffer.isBuffer(file) ? file : fs.readFileSync(file);
  let pos = 8, width = 0, height = 0, palette = null;
  const idat = [], text = {};
  while (pos < data.length) {
    const length = data.readUInt32BE(pos);
    const type = data.toString("latin1", pos + 4, pos + 8);
    const body = data.subarray(pos + 8, pos + 8 + length);
    if (type === "IHDR") {
      width = body.readUInt32BE(0);
      height = body.readUInt32BE(4);
      if (body[8] !== 8 || body[9] !== 3) throw new Error(`${file}: not 8-bit indexed`);
    } else if (type === "PLTE") palette = body;
    else if (type === "IDAT") idat.push(body);
    else if (type === "tEXt") {
      const zero = body.indexOf(0);
      text[body.toString("latin1", 0, zero)] = body.toString("latin1", zero + 1);
    }
    pos += 12 + length;
  }
  const raw = zlib.inflateSync(Buffer.concat(idat));
  const indices = new Uint8Array(width * height);
  const stride = width;
  for (let y = 0; y < height; y++) {
    const filter = raw[y * (stride + 1)];
    const line = raw.subarray(y * (stride + 1) + 1, (y + 1) * (stride + 1));
    for (let x = 0; x < stride; x++) {
      const a = x > 0 ? indices[y * stride + x - 1] : 0;
      const b = y > 0 ? indices[(y - 1) * stride + x] : 0;
      const c = x > 0 && y > 0 ? indices[(y - 1) * stride + x - 1] : 0;
      let v = line[x];
      if (filter === 1) v += a;
      else if (filter === 2) v += b;
      else if (filter === 3) v += (a + b) >> 1;
      else if (filter === 4) {
        const p = a + b - c, pa = Math.abs(p - a), pb = Math.abs(p - b), pc = Math.abs(p - c);
        v += pa <= pb && pa <= pc ? a : pb <= pc ? b : c;
      }
      indices[y * stride + x] = v & 255;
    }
  }
  return { width, height, indices, palette, text };
}

const expand = (c) => ((c & 63) << 2) | ((c & 63) >> 4);

// The page's screen() against a headless shot; a line saying what differs.
function compare(screen, shotFile) {
  if (shotFile.endsWith(".txt")) {
    const want = fs.readFileSync(shotFile, "utf8");
    if (screen.graphics) return "graphics on the page, text in the shot";
    return screen.text === want ? "" : `text differs:\n${screen.text}\n--- want ---\n${want}`;
  }
  const want = readPng(shotFile);
  if (!screen.graphics) return "text on the page, a picture in the shot";
  if (screen.width !== want.width || screen.height !== want.height) {
    return `size ${screen.width}x${screen.height}, want ${want.width}x${want.height}`;
  }
  for (let i = 0; i < 768; i++) {
    if (expand(screen.palette[i]) !== want.palette[i]) return `palette entry ${Math.floor(i / 3)} differs`;
  }
  const indices = Buffer.from(screen.indices, "base64");
  let differ = 0, first = "";
  for (let i = 0; i < indices.length; i++) {
    if (indices[i] !== want.indices[i]) {
      if (differ++ === 0) first = ` first at (${i % want.width}, ${Math.floor(i / want.width)})`;
    }
  }
  return differ ? `${differ} pixels differ,${first}` : "";
}

// ---- The page ----
let browser;

function launchChromium(executablePath, profile) {
  const args = ["--headless=new", "--disable-gpu", "--disable-background-networking",
                "--disable-component-update", "--disable-sync", "--no-first-run",
                // Containers often give /dev/shm only 64 MB, too little for Chromium.
                "--disable-dev-shm-usage", `--user-data-dir=${profile}`];
  if (process.getuid && process.getuid() === 0) args.push("--no-sandbox");
  return puppeteer.launch({ browser: "chrome", executablePath, headless: true, args,
                            protocolTimeout: 180000 });
}

function launchFirefox(executablePath, profile) {
  return puppeteer.launch({
    browser: "firefox", executablePath, headless: true, protocolTimeout: 180000,
    args: ["--profile", profile],
    // No updates, telemetry or first-run pages reaching for the network.
    extraPrefsFirefox: { "app.update.enabled": false, "datareporting.policy.dataSubmissionEnabled": false,
                         "browser.shell.checkDefaultBrowser": false },
  });
}

// Polls `test` (an async function) until it gives a true value, for at most `ms`: what the page
// shows follows the program at its next frame, later on a loaded machine.
async function until(test, ms = 60000) {
  const end = Date.now() + ms;
  for (;;) {
    const value = await test();
    if (value || Date.now() >= end) return value;
    await new Promise((r) => setTimeout(r, 20));
  }
}

// The download of `file`, once the browser has written it whole (to its IEND chunk); null if
// none comes.
async function downloaded(file) {
  const iend = Buffer.from([0, 0, 0, 0, 0x49, 0x45, 0x4e, 0x44, 0xae, 0x42, 0x60, 0x82]);
  const whole = () => {
    try {
      const data = fs.readFileSync(file);
      return data.length > iend.length && data.subarray(-iend.length).equals(iend) ? data : null;
    } catch {
      return null;
    }
  };
  return (await until(async () => whole())) ? readPng(file) : null;
}

async function openPage(query, hash = "", base = url, context = browser) {
  const page = await context.newPage();
  // An uncaught exception in the page is a fault of the page, whatever else passes.
  page.on("pageerror", (e) => check(false, `no page error (${query}${hash}): ${e.message}`));
  await page.goto(base + query + hash);
  await page.evaluate(() => zintavor.ready);
  return page;
}

const screenOf = (page) => page.evaluate(() => {
  const s = zintavor.screen();
  let indices = "";
  if (s.graphics) {
    let bin = "";
    for (let i = 0; i < s.indices.length; i += 8192) {
      bin += String.fromCharCode.apply(null, s.indices.subarray(i, i + 8192));
    }
    indices = btoa(bin);
  }
  return { graphics: s.graphics, width: s.width, height: s.height, indices,
           palette: s.palette ? Array.from(s.palette) : null, text: s.text };
});

async function typeAndWait(page, keys) {
  const started = Date.now();
  await page.evaluate((k) => { zintavor.type(k); return zintavor.idle(); }, keys);
  return Date.now() - started;
}

// A script cut at its shots: the keys before each shot, and the shot's name.
function segments(script) {
  const out = [];
  const re = /\{shot ([^}]*)\}/g;
  let last = 0, m;
  while ((m = re.exec(script))) {
    out.push({ keys: script.slice(last, m.index), shot: m[1] });
    last = re.lastIndex;
  }
  out.push({ keys: script.slice(last), shot: null });
  return out;
}

async function replaySession(build, name, script, timings) {
  const dir = runHeadless(`${build}-${name}`, script);
  const page = await openPage(`?build=${build}`);
  check(await page.evaluate(() => zintavor.build) === build, `${build}: the page runs the ${build} build`);
  for (const { keys, shot } of segments(script)) {
    const ms = await typeAndWait(page, keys);
    if (!shot) continue;
    if (timings) timings.push(`${shot} ${ms} ms`);
    const diff = compare(await screenOf(page), path.join(dir, shot));
    check(diff === "", `${build} ${name}: ${shot} as zintavor-headless shows it${diff ? ": " + diff : ""}`);
  }
  await page.close();
}

const demo = fs.readFileSync(path.join(sessionsDir, "demo.script"), "utf8");
const sessions = [
  ["demo", demo],
  // A key due at the third kbhit: the page must draw the one-thread order to stop there.
  ["pending", "\\r{pending 3}+{shot pending.png}\\ex"],
  // A palette named on the setup screen, found in the current folder as on the PC.
  ["palette", "pFIRE.MAP\\r\\r{shot fire.png}\\ex"],
  // The largest mode, the standard view, in both colourings.
  ["mode5", "v5\\rr\\r{shot mode5.png}\\ec\\r{shot mode5_argument.png}\\ex"],
];
async function checkPage() {
  const timings = {};
  for (const build of ["threads", "single"]) {
    timings[build] = [];
    for (const [name, script] of sessions) await replaySession(build, name, script, timings[build]);
  }

  // The end of the program: "x" leaves Bye! on the screen; a mode the driver lacks ends it
  // with the graphics library's message, shown under the canvas.
  for (const build of ["threads", "single"]) {
    let page = await openPage(`?build=${build}`);
    const refused = await page.evaluate(() => {
      try {
        zintavor.type("{pending");
        return "";
      } catch (e) {
        return e.message;
      }
    });
    check(refused !== "", `${build}: a script the reader rejects is refused (${refused})`);
    await typeAndWait(page, "x");
    const bye = await page.evaluate(() => ({ status: zintavor.exitStatus, text: zintavor.screen().text }));
    check(bye.status === 0 && bye.text.includes("Bye!"),
          `${build}: "x" ends the program, Bye! on the screen (status ${bye.status})`);
    await page.close();
    page = await openPage(`?build=${build}`);
    await typeAndWait(page, "v99\\r\\r");
    const fatal = await until(() => page.evaluate(() => {
      const f = { status: zintavor.exitStatus, line: zintavor.status };
      return f.status === 255 && f.line.includes("BGI Error") ? f : null;
    })) || await page.evaluate(() => ({ status: zintavor.exitStatus, line: zintavor.status }));
    check(fatal.status === 255 && fatal.line.includes("BGI Error: Graphics not initialized"),
          `${build}: a missing mode ends the program with the message (${fatal.line})`);
    await page.close();
  }

  // A key pressed while a picture is drawn stops it, as on the PC, and the page says so. The
  // picture is long on any machine: seahorse valley at 30000 iterations, where nearly every
  // pixel escapes late, on one thread; the key comes once the page shows it being drawn.
  const seahorseZoom = "+".repeat(20) + "6".repeat(126) + "2".repeat(41);
  const seahorse = `v5\\rrc\\r${seahorseZoom}x\\rci30000\\r`;
  for (const build of ["threads", "single"]) {
    const page = await openPage(`?build=${build}&threads=1`);
    await typeAndWait(page, seahorse);
    await page.keyboard.press("Enter");
    check(await until(() => page.evaluate(() => /drawing/.test(zintavor.status))),
          `${build}: the status line shows the drawing`);
    await page.keyboard.press("+");
    await page.evaluate(() => zintavor.idle());
    const after = await until(() => page.evaluate(() => {
      const s = zintavor.screen();
      const a = { undrawn: s.indices.filter((v) => v === 0).length, status: zintavor.status };
      return /stopped after/.test(a.status) ? a : null;
    })) || { undrawn: 0, status: await page.evaluate(() => zintavor.status) };
    check(after.undrawn > 0 && /stopped after/.test(after.status),
          `${build}: a key stops the drawing (${after.undrawn} pixels undrawn; ${after.status})`);

    // F9's link holds the key as {pending N}: zintavor-headless and a page opened with the link
    // both stop the drawing where it stopped here.
    const seen = await screenOf(page);
    await page.keyboard.press("F9");
    await page.evaluate(() => zintavor.idle());
    const link = await page.evaluate(() => location.hash);
    const keys = decodeURIComponent(link.slice("#play=".length));
    check(/\{pending \d+\}\+$/.test(keys), `${build}: the link records the stopping key as pending (${keys})`);
    const dir = runHeadless(`${build}-stopped`, keys + "{shot stopped.png}");
    let diff = compare(seen, path.join(dir, "stopped.png"));
    check(diff === "", `${build}: zintavor-headless replaying the link shows the stopped screen${diff ? ": " + diff : ""}`);
    const replayed = await openPage(`?build=${build}`, link);
    await replayed.evaluate(() => zintavor.idle());
    diff = compare(await screenOf(replayed), path.join(dir, "stopped.png"));
    check(diff === "", `${build}: the link opened in a new page shows the stopped screen${diff ? ": " + diff : ""}`);
    await replayed.close();
    await page.close();
  }

  // A heavy boundary picture, where an inexact kernel would show (in wasm a long double is a
  // 128-bit software float, not the x87's 80 bits): the same to the last pixel.
  {
    const script = "v5\\rri2000\\rc\\r{shot heavy.png}\\ex";
    const dir = runHeadless("heavy", script);
    const page = await openPage("?build=threads");
    const ms = await typeAndWait(page, script.slice(0, script.indexOf("{")));
    timings.threads.push(`heavy.png ${ms} ms`);
    const diff = compare(await screenOf(page), path.join(dir, "heavy.png"));
    check(diff === "", `threads heavy: mode 5, 2000 iterations, argument colouring${diff ? ": " + diff : ""}`);
    await page.close();
  }

  // Seahorse valley at 30000 iterations, zoomed as tests/windows/seahorse.script zooms: the same
  // picture in both builds, and the page's time against zintavor-headless's, measured here (a
  // figure to read, not a check). The native time of the picture is that of the whole script
  // less that of the keys before it, best of three; the single-threaded build is set against one
  // native core.
  // Timed in the first browser only: the figure is the same kind in each, and it is slow.
  if (label === "chromium") {
    const before = seahorse;
    const script = before + "\\r{shot seahorse.png}\\ex";
    const dir = runHeadless("seahorse", script);
    const status = fs.readFileSync("/proc/self/status", "utf8");
    const firstCore = status.match(/Cpus_allowed_list:\s*(\d+)/)[1];
    const nativeSeconds = (keys, oneCore) => {
      fs.writeFileSync(path.join(dir, "timed.script"), keys);
      const [command, args] = oneCore ? ["taskset", ["-c", firstCore, headless, "timed.script"]]
                                      : [headless, ["timed.script"]];
      let best = Infinity;
      for (let run = 0; run < 3; run++) {
        const started = process.hrtime.bigint();
        const result = spawnSync(command, args, { cwd: dir, timeout: 120000 });
        if (result.status !== 3) throw new Error(`seahorse: headless status ${result.status}`);
        best = Math.min(best, Number(process.hrtime.bigint() - started) / 1e9);
      }
      return best;
    };
    const picture = (oneCore) =>
      nativeSeconds(before + "\\r", oneCore) - nativeSeconds(before, oneCore);
    for (const build of ["threads", "single"]) {
      const page = await openPage(`?build=${build}`);
      await typeAndWait(page, before);
      let seconds = (await typeAndWait(page, "\\r")) / 1000;
      const cores = await page.evaluate(() => navigator.hardwareConcurrency);
      const diff = compare(await screenOf(page), path.join(dir, "seahorse.png"));
      check(diff === "", `${build} seahorse: mode 5, 30000 iterations${diff ? ": " + diff : ""}`);
      // Escape and Enter draw the same picture again: the best of three where that is quick.
      for (let run = 1; run < (build === "threads" ? 3 : 1); run++) {
        seconds = Math.min(seconds, (await typeAndWait(page, "\\e\\r")) / 1000);
      }
      await page.close();
      const native = picture(build === "single");
      const on = build === "single" ? "one core" : `${cores} cores`;
      nativeRatios.push(`${build} ${seconds.toFixed(2)} s against ${native.toFixed(2)} s on ${on}: ` +
                        `${(seconds / native).toFixed(1)}x`);
    }
  }

  // Real key events, as a user types them; then F9 makes the session's link.
  {
    const keys = ["Enter", "+", "+", "6", "6", "6", "2", "Enter", "Enter"];
    const script = "\\r\n++6662\\r\n\\r\n";  // as recordings write Enter: \r and a line end
    const dir = runHeadless("keyboard", script + "{shot keyboard.png}{picture clean.png}");
    // A context of its own that saves downloads into a folder (CDP in Chromium, BiDi in Firefox).
    const downloads = fs.mkdtempSync(path.join(scratch, `downloads-${label}-`));
    const saving = await browser.createBrowserContext({
      downloadBehavior: { policy: "allow", downloadPath: downloads } });
    const page = await openPage("?build=threads", "", url, saving);
    for (const key of keys) {
      await page.keyboard.press(key);
      await page.evaluate(() => zintavor.idle());
    }
    const diff = compare(await screenOf(page), path.join(dir, "keyboard.png"));
    check(diff === "", `keyboard: a session typed with key events${diff ? ": " + diff : ""}`);
    await page.keyboard.press("F9");
    await page.evaluate(() => zintavor.idle());
    const hash = await page.evaluate(() => location.hash);
    check(hash === "#play=" + encodeURIComponent(script),
          `keyboard: F9 gives the link of the keys read, and is not one of them (${hash})`);

    // F12 downloads the last finished picture (no zoom box) as an indexed PNG, with how it was
    // made and the session in its text.
    await page.keyboard.press("F12");
    const png = await downloaded(path.join(downloads, "zintavor-0001.png"));
    if (png) {
      const want = readPng(path.join(dir, "clean.png"));
      const same = png.width === want.width && Buffer.compare(Buffer.from(png.indices),
        Buffer.from(want.indices)) === 0 && Buffer.compare(png.palette, want.palette) === 0;
      check(same, "F12: the downloaded PNG is the headless {picture}");
      const described = Object.keys(want.text).every((k) => png.text[k] === want.text[k]);
      check(described && png.text["Zintavor keys"] === script,
            "F12: the PNG's text says how the picture was made, and holds the session's keys");
    } else {
      check(false, "F12: a PNG was downloaded");
    }
    await page.close();
    await saving.close();
  }

  // The toolbar: its buttons save what the keys save; "?" and F1 show the keys of the screen
  // shown, and the key that closes them never reaches the program; the status line keeps the
  // picture's "drawn in" with a notice beside it; a text screen saves at 640x480.
  {
    const downloads = fs.mkdtempSync(path.join(scratch, `toolbar-${label}-`));
    const saving = await browser.createBrowserContext({
      downloadBehavior: { policy: "allow", downloadPath: downloads } });
    const page = await openPage("?build=threads", "", url, saving);
    const download = (n) => downloaded(path.join(downloads, `zintavor-${String(n).padStart(4, "0")}.png`));
    const samePng = (a, b) => a && b && a.width === b.width && a.height === b.height &&
      Buffer.compare(Buffer.from(a.indices), Buffer.from(b.indices)) === 0 &&
      Buffer.compare(a.palette, b.palette) === 0 &&
      JSON.stringify(a.text) === JSON.stringify(b.text);
    check((await page.evaluate(() => zintavor.status)).endsWith("F1: keys"),
          "toolbar: the status line offers F1 until the keys have been shown");
    await typeAndWait(page, "\\r++");
    await page.keyboard.press("F12");
    const byKey = await download(1);
    await page.click("#save-picture");
    const byButton = await download(2);
    check(samePng(byKey, byButton), "toolbar: Save picture saves what F12 saves");
    await page.evaluate(() => zintavor.save(false));
    const screenByCall = await download(3);
    await page.click("#save-screen");
    const screenByButton = await download(4);
    check(samePng(screenByCall, screenByButton) && !samePng(screenByButton, byButton),
          "toolbar: Save screen saves what Print Screen saves, zoom box included");
    const status = await until(async () => {
      const line = await page.evaluate(() => zintavor.status);
      return /drawn in .* - saved zintavor-0004\.png/.test(line) && line;
    }) || await page.evaluate(() => zintavor.status);
    check(/drawn in .* - saved zintavor-0004\.png/.test(status),
          `toolbar: the status keeps "drawn in" with the notice beside it (${status})`);

    // The status line is never cut: a long notice wraps, whole, inside the bar, at a wide and
    // at a narrow page (laid out at once, before the next frame writes the line again).
    const viewport = page.viewport();
    for (const width of [1280, 800]) {
      await page.setViewport({ width, height: 720 });
      const shown = await page.evaluate(() => {
        const line = document.getElementById("status");
        const kept = line.textContent;
        line.textContent = "Zintavor - 1024x768 - drawn in 0.2 s - palette gamma1.map not found in " +
          "/home/someone/pictures, /home/someone/.local/share/zintavor, /usr/local/share/zintavor " +
          "and /usr/share/zintavor; drawing in greys - F1: keys";
        const box = line.getBoundingClientRect();
        const bar = document.getElementById("bar").getBoundingClientRect();
        const whole = line.scrollWidth <= line.clientWidth && line.scrollHeight <= line.clientHeight + 1 &&
          box.left >= bar.left && box.right <= bar.right && box.bottom <= bar.bottom + 1 &&
          box.right <= window.innerWidth && box.width > 200;
        line.textContent = kept;
        return { whole, lines: Math.round(box.height / parseFloat(getComputedStyle(line).lineHeight)) };
      });
      check(shown.whole && shown.lines > 1,
            `toolbar: at ${width} px a long notice is shown whole, in ${shown.lines} lines`);
    }
    if (viewport) await page.setViewport(viewport);

    await page.click("#keys");
    const help = await until(() => page.evaluate(() => zintavor.helpShown && {
      shown: true, text: document.getElementById("help").textContent })) || { shown: false, text: "" };
    check(help.shown && help.text.includes("shrink, grow the box"),
          "toolbar: ? shows the zoom box's keys over the picture");
    const before = await screenOf(page);
    await page.keyboard.press("x");  // would zoom at once if it reached the program
    // The panel closes at once; the status line follows at the next frame.
    const closed = await until(() => page.evaluate(() =>
      !zintavor.helpShown && !zintavor.status.includes("F1: keys")));
    await page.evaluate(() => zintavor.idle());
    const after = await screenOf(page);
    check(closed && after.indices === before.indices,
          "toolbar: a key closes the keys without reaching the program, and F1 is no longer offered");
    await typeAndWait(page, "\\e");
    await page.keyboard.press("F1");
    const setupHelp = await until(() => page.evaluate(() => zintavor.helpShown &&
      document.getElementById("help").textContent)) || "";
    check(setupHelp.includes("Parameter Setup"), "F1 on the setup screen shows its keys");
    await page.keyboard.press("Escape");
    await page.click("#save-screen");
    const text = await download(5);
    check(text && text.width === 640 && text.height === 480,
          `toolbar: the text screen is saved at 640x480 (${text && text.width}x${text && text.height})`);
    await page.close();
    await saving.close();
  }

  // After the end, Start again runs the program anew; an end on an error says why.
  for (const build of ["threads", "single"]) {
    const page = await openPage(`?build=${build}`);
    await typeAndWait(page, "x");
    check(await until(() => page.evaluate(() => !document.getElementById("again").hidden)),
          `${build}: after "x" the page offers Start again`);
    await Promise.all([page.waitForNavigation(), page.click("#again")]);
    // Firefox may report the navigation before the new page's script has run.
    await page.waitForFunction(() => typeof zintavor === "object");
    await page.evaluate(() => zintavor.ready);
    const fresh = await page.evaluate(() => ({ status: zintavor.exitStatus, text: zintavor.screen().text }));
    check(fresh.status === null && fresh.text.includes("Zintavor Parameter Setup") && !fresh.text.includes("Bye!"),
          `${build}: Start again gives a fresh setup screen`);
    await typeAndWait(page, "v31\\r\\r");
    const endingNow = () => page.evaluate(() => ({
      shown: !document.getElementById("ending").hidden,
      text: document.getElementById("ending").textContent,
      again: !document.getElementById("again").hidden }));
    const ending = await until(async () => {
      const e = await endingNow();
      return e.shown && e.again && e.text.includes("video mode 31") && e;
    }) || await endingNow();
    check(ending.shown && ending.again && ending.text.includes("status 255") &&
          ending.text.includes("video mode 31"),
          `${build}: a missing mode: the page says why, and offers Start again (${ending.text})`);
    await page.close();
  }

  // A picture saved with Print Screen and opened again with "Open picture" (zintavor.open): the
  // page starts again with its session and shows its pixels; the keys are the ones read, a key
  // that stopped a drawing timed by {pending N}; a damaged picture is refused and changes nothing.
  {
    const downloads = fs.mkdtempSync(path.join(scratch, `opened-${label}-`));
    const saving = await browser.createBrowserContext({
      downloadBehavior: { policy: "allow", downloadPath: downloads } });
    const page = await openPage("?build=threads", "", url, saving);
    await typeAndWait(page, "\\r{pending 5}++6");
    // WebDriver BiDi has no Print Screen key: there, the call the toolbar's button makes.
    if (label === "chromium") await page.keyboard.press("PrintScreen");
    else await page.evaluate(() => zintavor.save(false));
    const saved = path.join(downloads, "zintavor-0001.png");
    if (!(await downloaded(saved))) throw new Error("open: no picture was downloaded");
    const bytes = [...fs.readFileSync(saved)];
    const damaged = bytes.slice();
    damaged[damaged.length - 20] ^= 0x55;  // inside IDAT: a bad checksum
    const refused = await page.evaluate((b) => zintavor.open(new Uint8Array(b), "d.png")
      .then(() => "", (e) => e.message), damaged);
    check(refused.includes("damaged"), `open: a damaged picture is refused (${refused})`);
    // Started after this call returns: the page puts the session in its link and reloads.
    await page.evaluate((b) => { window.beforeOpen = true; setTimeout(() => zintavor.open(new Uint8Array(b)), 50); }, bytes);
    await until(() => page.evaluate(() => !window.beforeOpen && typeof zintavor === "object")
      .catch(() => false));  // the old page going, the new one coming
    await page.evaluate(() => zintavor.ready);
    await page.evaluate(() => zintavor.idle());
    const diff = compare(await screenOf(page), saved);
    check(diff === "", `open: the opened picture's screen is the saved PNG${diff ? ": " + diff : ""}`);
    const keys = await page.evaluate(() => decodeURIComponent(location.hash.slice(6)));
    // The page's text chunks leave a session's line ends out (scripts ignore them).
    check(keys === "\\r{pending 5}++6", `open: the picture held the keys read (${JSON.stringify(keys)})`);
    await page.close();
    await saving.close();
  }

  // The mouse in the zoom box types the box's keys: a drag, then the wheel; the page's link
  // holds only those keys, and zintavor-headless replaying them gives the same screen. The
  // session is journaled in the browser's storage, and "Resume the last session" replays it
  // in a new page but its last key.
  {
    const page = await openPage("?build=threads");
    await typeAndWait(page, "\\r");
    const box = await page.$eval("#screen", (c) => {
      const r = c.getBoundingClientRect();
      return { x: r.left, y: r.top, w: r.width, h: r.height };
    });
    // From (20, 20) to (200, 140) of the 320x200 screen.
    const at = (x, y) => [box.x + (x + 0.5) * box.w / 320, box.y + (y + 0.5) * box.h / 200];
    await page.mouse.move(...at(20, 20));
    await page.mouse.down();
    await page.mouse.move(...at(100, 80), { steps: 5 });
    await page.mouse.move(...at(200, 140), { steps: 5 });
    await page.mouse.up();
    // The mouse's keys are typed at the program's next wait.
    const linkKeys = () => page.evaluate(() => decodeURIComponent(zintavor.link().split("#play=")[1]));
    const typed = async (pattern) => {
      await until(async () => pattern.test(await linkKeys()));
      await page.evaluate(() => zintavor.idle());
    };
    await typed(/8$/);
    await page.mouse.wheel({ deltaY: 100 });
    await typed(/8-$/);
    const keys = await linkKeys();
    check(/^\\r\n-+4+8+-$/.test(keys), `mouse: a drag and the wheel type only the box's keys (${keys})`);
    const dir = runHeadless("mouse", keys + "{shot mouse.png}");
    const diff = compare(await screenOf(page), path.join(dir, "mouse.png"));
    check(diff === "", `mouse: the keys replayed give the same screen${diff ? ": " + diff : ""}`);
    // The journal follows at the next frame.
    const journalNow = () => page.evaluate(() => Object.keys(localStorage)
      .filter((k) => k.startsWith("zintavor-session-")).map((k) => localStorage.getItem(k)));
    const journaled = await until(async () => {
      const j = await journalNow();
      return j.some((e) => e === keys) && j;
    }) || await journalNow();
    check(journaled.some((j) => j === keys),
          `journal: the session is in the browser's storage (${journaled.length} kept)`);
    await page.close();
    const again = await openPage("?build=threads");
    await again.evaluate(() => { window.beforeResume = true; setTimeout(() => zintavor.resume(), 50); });
    await until(() => again.evaluate(() => !window.beforeResume && typeof zintavor === "object")
      .catch(() => false));  // the page reloading
    await again.evaluate(() => zintavor.ready);
    await again.evaluate(() => zintavor.idle());
    const resumed = await again.evaluate(() => decodeURIComponent(location.hash.slice(6)));
    check(resumed === keys.slice(0, -1), `resume: the last session but its last key (${resumed})`);
    await again.close();
  }

  // A link replays its keys on load.
  {
    const script = "\\r+++666688\\r\\r";
    const dir = runHeadless("link", script + "{shot link.png}");
    const page = await openPage("?build=threads", "#play=" + encodeURIComponent(script));
    await page.evaluate(() => zintavor.idle());
    const diff = compare(await screenOf(page), path.join(dir, "link.png"));
    check(diff === "", `link: #play= replays the session on load${diff ? ": " + diff : ""}`);
    await page.close();
  }

  // A host without the isolation headers: the page chooses the single-threaded build itself.
  if (plainUrl) {
    const dir = runHeadless("plain", "\\r{shot plain.png}");
    const page = await openPage("", "", plainUrl);
    check(await page.evaluate(() => zintavor.build) === "single",
          "without cross-origin isolation the page runs the single-threaded build");
    await page.evaluate(() => { zintavor.type("\\r"); return zintavor.idle(); });
    const diff = compare(await screenOf(page), path.join(dir, "plain.png"));
    check(diff === "", `without isolation: the first picture${diff ? ": " + diff : ""}`);
    await page.close();
  }

  for (const build of Object.keys(timings)) {
    console.log(`${label} timings (${build}): ${timings[build].join(", ")}`);
  }
}

const nativeRatios = [];
const browsers = [
  ["chromium", process.env.ZIN_CHROMIUM || "/usr/bin/chromium", launchChromium, ""],
  ["firefox", process.env.ZIN_FIREFOX || "/usr/bin/firefox-esr", launchFirefox,
   process.env.ZIN_FIREFOX_MISSING || ""],
];
const passed = [], skipped = [];
for (const [name, program, launch, missing] of browsers) {
  label = name;
  let why = missing;
  if (!why) {
    try { fs.accessSync(program, fs.constants.X_OK); } catch { why = `${program} is not installed`; }
  }
  if (why) {
    console.log(`SKIPPED ${name}: ${why}`);
    skipped.push(`${name} (${why})`);
    continue;
  }
  const before = failures;
  const profile = fs.mkdtempSync(path.join(os.tmpdir(), `zintavor-${name}-`));
  browser = await launch(program, profile);
  console.log(`${name}: ${await browser.version()}`);
  try {
    await checkPage();
  } finally {
    await browser.close();
    fs.rmSync(profile, { recursive: true, force: true });
  }
  if (failures === before) passed.push(name);
}
if (nativeRatios.length) {
  console.log("page against zintavor-headless, seahorse valley at 30000 iterations: " +
              nativeRatios.join("; "));
}
fs.rmSync(scratch, { recursive: true, force: true });
const skipNote = skipped.length ? `; skipped: ${skipped.join(", ")}` : "";
if (failures) {
  console.log(`${failures} web checks failed${skipNote}`);
  process.exit(1);
}
console.log(`all web checks passed in ${passed.join(" and ")}${skipNote}`);
