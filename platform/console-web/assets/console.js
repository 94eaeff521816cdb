// The renderer of the web console. It knows the replies of the console's
// request protocol and nothing of any page: the tree, the result view, menus,
// taskpads, URL views, property sheets, dialogs and message boxes are all
// drawn from the data the server sends. Every value reaches the page through
// textContent or a form field's value, never as markup.
"use strict";

(() => {
  // ---------------------------------------------------------------- helpers

  const $ = (id) => document.getElementById(id);

  // el("div", {class: "x", text: "..."}, child, "text", ...): attributes are
  // set one by one; text and children are text nodes or elements.
  function el(tag, attributes, ...children) {
    const node = document.createElement(tag);
    if (attributes) {
      for (const [name, value] of Object.entries(attributes)) {
        if (value === undefined || value === null || value === false) continue;
        if (name === "text") node.textContent = String(value);
        else if (name === "class") node.className = value;
        else if (name.startsWith("on") && typeof value === "function") node.addEventListener(name.slice(2), value);
        else node.setAttribute(name, value === true ? "" : String(value));
      }
    }
    for (const child of children) {
      if (child === null || child === undefined || child === false) continue;
      node.append(child instanceof Node ? child : document.createTextNode(String(child)));
    }
    return node;
  }

  // A caption without its access-key "&" ("&&" stays one "&").
  function caption(text) {
    return String(text || "").replace(/&(&?)/g, (m, second) => second);
  }

  function pathKey(path) {
    return path.join("\u0000");
  }

  const samePath = (a, b) => !!a && !!b && pathKey(a) === pathKey(b);

  // ---------------------------------------------------------------- requests

  let csrf = "";
  let busyCount = 0;
  let queue = Promise.resolve();
  let sessionEnded = false;

  function setBusy(delta) {
    busyCount += delta;
    const busy = busyCount > 0;
    document.body.classList.toggle("busy", busy);
    document.body.setAttribute("aria-busy", busy ? "true" : "false");
    $("busy").hidden = !busy;
  }

  // One round trip; requests go out one at a time, in order.
  function post(request) {
    const run = async () => {
      if (sessionEnded) throw new Error("session ended");
      setBusy(1);
      try {
        let response;
        try {
          response = await fetch("/api", {
            method: "POST",
            credentials: "same-origin",
            cache: "no-store",
            headers: { "Content-Type": "application/json", "X-CSRF-Token": csrf },
            body: JSON.stringify(request),
          });
        } catch (e) {
          notice("error", "The console cannot be reached: " + e.message);
          throw e;
        }
        if (response.status === 401) {
          endSession("This console session has ended. Open the address that zelvane-admin serve printed.");
          throw new Error("session ended");
        }
        let reply;
        try {
          reply = await response.json();
        } catch (e) {
          reply = { ok: false, error: "The console answered " + response.status + "." };
        }
        if (!response.ok && reply.ok !== false) reply = { ok: false, error: "The console answered " + response.status + "." };
        return reply;
      } finally {
        setBusy(-1);
      }
    };
    const result = queue.then(run, run);
    queue = result.catch(() => {});
    return result;
  }

  // A request with everything it raises seen through: prompts asked and
  // answered, forms run, viewers and help opened. Resolves to the last reply
  // (the one of the request that asked).
  async function call(request) {
    const reply = await post(request);
    return settle(reply);
  }

  function absorb(reply) {
    if (reply.ok === false && reply.error) notice("error", reply.error);
    for (const fault of reply.faults || []) notice("error", fault);
    for (const prompt of reply.prompts || []) if (prompt.kind === "view") openViewer(prompt);
    for (const topic of reply.help || []) openHelp(topic);
    if (typeof reply.address === "string" && /^https?:\/\//i.test(reply.address)) {
      const link = el("a", { href: reply.address, target: "_blank", rel: "noopener noreferrer", text: reply.address });
      notice("info", "The console opened an address: ", link);
    }
    if (reply.sheet && typeof reply.sheet === "object" && reply.sheet.open !== false) showSheet(reply.sheet);
  }

  async function settle(reply) {
    for (;;) {
      absorb(reply);
      const prompt = reply.pending;
      if (!prompt) {
        closeFormsAbove(-1);
        return reply;
      }
      if (prompt.kind === "form" && prompt.form) {
        closeFormsAbove(prompt.form.id);
        reply = await runForm(prompt.form);
      } else {
        closeFormsAbove(formsOpen.length ? formsOpen[formsOpen.length - 1].id : -1);
        const answer = await ask(prompt);
        reply = await post({ do: "answer", answer });
      }
    }
  }

  function endSession(text) {
    if (sessionEnded) return;
    sessionEnded = true;
    document.body.classList.add("ended");
    $("modals").replaceChildren();
    $("windows").replaceChildren();
    const page = el("div", { class: "session-ended", role: "alert" },
      el("h1", { text: "No console session" }), el("p", { text }));
    document.body.append(page);
  }

  // ---------------------------------------------------------------- notices

  function notice(kind, ...content) {
    const box = $("notices");
    const item = el("div", { class: "notice " + kind },
      el("span", { class: "notice-text" }, ...content),
      el("button", { type: "button", class: "close", title: "Dismiss", "aria-label": "Dismiss", text: "\u00d7",
        onclick: () => item.remove() }));
    box.append(item);
    while (box.children.length > 4) box.firstElementChild.remove();
  }

  function clearNotices() {
    $("notices").replaceChildren();
  }

  // ---------------------------------------------------------------- modal prompts

  const ICONS = { error: "\u2716", warning: "!", information: "i", question: "?" };
  const BUTTONS = {
    ok: ["ok"], okcancel: ["ok", "cancel"], yesno: ["yes", "no"],
    yesnocancel: ["yes", "no", "cancel"], retrycancel: ["retry", "cancel"],
  };
  const WORDS = { ok: "OK", cancel: "Cancel", yes: "Yes", no: "No", retry: "Retry" };

  function cancelChoice(prompt) {
    if (prompt.kind === "message" && prompt.buttons === "ok") return "ok";
    if (prompt.kind === "message" && prompt.buttons === "yesno") return "no";
    return "cancel";
  }

  // A dialog over everything else; Esc closes it with onEscape.
  function modal(title, className, onEscape) {
    const layer = el("div", { class: "modal-layer" });
    const dialog = el("div", { class: "dialog " + (className || ""), role: "dialog", "aria-modal": "true" });
    const heading = el("div", { class: "dialog-title" }, el("span", { text: title || "Zelvane Management" }));
    if (onEscape) {
      heading.append(el("button", { type: "button", class: "close", title: "Close", "aria-label": "Close",
        text: "\u00d7", onclick: onEscape }));
    }
    dialog.append(heading);
    dialog.setAttribute("aria-label", title || "Zelvane Management");
    layer.append(dialog);
    layer.addEventListener("keydown", (event) => {
      if (event.key === "Escape" && onEscape) {
        event.preventDefault();
        event.stopPropagation();
        onEscape();
      }
      if (event.key === "Tab") trapFocus(dialog, event);
    });
    $("modals").append(layer);
    return { layer, dialog, close: () => layer.remove() };
  }

  function trapFocus(container, event) {
    const focusable = [...container.querySelectorAll("button, input, select, textarea, [tabindex='0']")]
      .filter((n) => !n.disabled && n.offsetParent !== null);
    if (!focusable.length) return;
    const first = focusable[0];
    const last = focusable[focusable.length - 1];
    if (event.shiftKey && document.activeElement === first) {
      event.preventDefault();
      last.focus();
    } else if (!event.shiftKey && document.activeElement === last) {
      event.preventDefault();
      first.focus();
    }
  }

  function ask(prompt) {
    return new Promise((resolve) => {
      let done = false;
      const finish = (answer) => {
        if (done) return;
        done = true;
        box.close();
        resolve(answer);
      };
      const box = modal(prompt.title, "prompt prompt-" + prompt.kind, () => finish(cancelChoice(prompt)));
      box.dialog.dataset.prompt = prompt.kind;
      const body = el("div", { class: "prompt-body" });
      if (prompt.kind === "message" && ICONS[prompt.icon])
        body.append(el("span", { class: "icon icon-" + prompt.icon, "aria-hidden": "true", text: ICONS[prompt.icon] }));
      const text = el("div", { class: "prompt-text", text: prompt.text || "" });
      body.append(text);
      box.dialog.append(body);
      let field = null;
      if (prompt.kind === "input" || prompt.kind === "file") {
        const label = prompt.kind === "file"
          ? (prompt.mode === "folder" ? "Folder on the administered machine:" : "File on the administered machine:")
          : "";
        field = el("input", { type: "text", class: "prompt-field", "aria-label": label || prompt.text || "Value",
          spellcheck: "false" });
        field.value = prompt.default || "";
        if (prompt.kind === "file") {
          text.textContent = prompt.title || "Choose a file";
          body.append(el("div", { class: "prompt-note", text: label }));
          if (prompt.text) body.append(el("div", { class: "prompt-note", text: "Files: " + prompt.text }));
        }
        body.append(field);
        if (prompt.kind === "file" && prompt.mode === "open") body.append(uploadPicker(field));
        field.addEventListener("keydown", (event) => {
          if (event.key === "Enter") {
            event.preventDefault();
            finish({ text: field.value });
          }
        });
      }
      const words = prompt.kind === "message" ? (BUTTONS[prompt.buttons] || ["ok"]) : ["ok", "cancel"];
      const row = el("div", { class: "buttons" });
      for (const word of words) {
        row.append(el("button", { type: "button", "data-answer": word, text: WORDS[word],
          onclick: () => finish(field && word === "ok" ? { text: field.value } : word) }));
      }
      box.dialog.append(row);
      (field || row.firstElementChild).focus();
      if (field) field.select();
    });
  }

  // A file of this browser's machine, sent to the console, which keeps it
  // and answers its path there: the path then stands in the prompt's field.
  function uploadPicker(field) {
    const row = el("div", { class: "prompt-upload" });
    const picker = el("input", { type: "file", "aria-label": "Upload a file from this computer" });
    const status = el("span", { class: "prompt-note", text: "" });
    picker.addEventListener("change", async () => {
      const file = picker.files && picker.files[0];
      if (!file) return;
      status.textContent = "Uploading " + file.name + "...";
      try {
        const response = await fetch("/upload", {
          method: "POST",
          credentials: "same-origin",
          cache: "no-store",
          headers: { "Content-Type": "application/octet-stream", "X-CSRF-Token": csrf,
            "X-File-Name": file.name.replace(/[^A-Za-z0-9._-]/g, "_") },
          body: file,
        });
        const reply = await response.json();
        if (!response.ok || !reply.ok) throw new Error(reply.error || ("the console answered " + response.status));
        field.value = reply.path;
        status.textContent = "Uploaded.";
      } catch (e) {
        status.textContent = "The upload failed: " + e.message;
      }
    });
    row.append(el("div", { class: "prompt-note", text: "Or upload a file from this computer:" }), picker, status);
    return row;
  }

  // ---------------------------------------------------------------- viewers and help

  function openViewer(prompt) {
    const window_ = floating(prompt.title || prompt.file || "File", "viewer");
    const text = el("pre", { class: "viewer-text", tabindex: "0", text: prompt.text || "" });
    window_.body.append(text);
    if (prompt.truncated)
      window_.body.append(el("div", { class: "viewer-note", text: "Only the first megabyte of the file is shown." }));
    window_.buttons.append(el("button", { type: "button", text: "Close", onclick: window_.close }));
    text.focus();
  }

  function helpAddress(topic) {
    const text = String(topic || "");
    const at = text.lastIndexOf("::/");
    const name = at >= 0 ? text.slice(at + 3) : text;
    if (!/^[A-Za-z0-9_.-]+$/.test(name)) return "/help/";
    return "/help/" + encodeURIComponent(name);
  }

  function openHelp(topic) {
    window.open(helpAddress(topic), "zvhelp", "noopener");
  }

  // A window inside the page that does not block the console (sheets,
  // viewers); dragged by its title.
  let windowOffset = 0;
  function floating(title, className) {
    const frame = el("section", { class: "window " + (className || ""), role: "dialog", "aria-label": title });
    const close = () => frame.remove();
    const bar = el("div", { class: "window-title" }, el("span", { text: title }),
      el("button", { type: "button", class: "close", title: "Close", "aria-label": "Close", text: "\u00d7",
        onclick: () => (frame.onclose ? frame.onclose() : close()) }));
    const body = el("div", { class: "window-body" });
    const buttons = el("div", { class: "buttons" });
    frame.append(bar, body, buttons);
    windowOffset = (windowOffset + 1) % 6;
    frame.style.setProperty("--offset", String(windowOffset));
    frame.addEventListener("mousedown", () => raise(frame));
    frame.addEventListener("keydown", (event) => {
      if (event.key === "Escape") {
        event.stopPropagation();
        frame.onclose ? frame.onclose() : close();
      }
    });
    draggable(frame, bar);
    $("windows").append(frame);
    raise(frame);
    return { frame, body, buttons, close, title: bar.firstElementChild };
  }

  function placeAt(frame, left, top) {
    Object.assign(frame.style, { left: left + "px", top: top + "px", right: "auto", bottom: "auto", margin: "0",
      transform: "none" });
  }

  // A window whose contents grew, or that was moved or offset, comes back
  // inside the browser's window, its title and buttons in view.
  function keepInView(frame) {
    const box = frame.getBoundingClientRect();
    if (box.top >= 0 && box.left >= 0 && box.bottom <= window.innerHeight && box.right <= window.innerWidth) return;
    placeAt(frame, Math.max(0, Math.min(box.left, window.innerWidth - box.width)),
      Math.max(0, Math.min(box.top, window.innerHeight - box.height)));
  }

  let topLayer = 10;
  function raise(frame) {
    frame.style.zIndex = String(++topLayer);
  }

  function draggable(frame, handle) {
    handle.addEventListener("pointerdown", (event) => {
      if (event.target.closest("button") || window.matchMedia("(max-width: 700px)").matches) return;
      const box = frame.getBoundingClientRect();
      const dx = event.clientX - box.left;
      const dy = event.clientY - box.top;
      handle.setPointerCapture(event.pointerId);
      const move = (e) => {
        placeAt(frame, Math.max(0, Math.min(window.innerWidth - 80, e.clientX - dx)),
          Math.max(0, Math.min(window.innerHeight - 40, e.clientY - dy)));
      };
      const up = () => {
        handle.removeEventListener("pointermove", move);
        handle.removeEventListener("pointerup", up);
      };
      handle.addEventListener("pointermove", move);
      handle.addEventListener("pointerup", up);
    });
  }

  // ---------------------------------------------------------------- controls

  // One surface (a page of a sheet, a dialog) drawn from its controls, each
  // at its frame. act({do, control, value|rows}) carries out what the user
  // did; update(controls) redraws from the reply without losing what the
  // user is typing.
  class Surface {
    constructor(act) {
      this.act = act;
      this.node = el("div", { class: "surface" });
      this.controls = new Map();
      this.data = [];
    }

    update(controls) {
      this.data = controls || [];
      const seen = new Set();
      const frames = new Map(this.data.filter((c) => c.kind === "frame").map((c) => [c.name, c]));
      // A text another control shows already is not drawn again as a box's label.
      const shownTexts = new Set();
      for (const c of this.data) {
        if (c.kind === "label" || c.kind === "check") shownTexts.add(caption(c.label));
        if (c.kind === "option") for (const item of c.items || []) shownTexts.add(caption(item));
      }
      shownTexts.delete("");
      for (const control of this.data) {
        if (control.kind === "optionbutton") continue;  // its group draws it
        seen.add(control.name);
        let view = this.controls.get(control.name);
        if (!view || view.kind !== control.kind || view.shape !== shapeOf(control)) {
          if (view) view.node.remove();
          view = this.make(control);
          this.controls.set(control.name, view);
        }
        const container = control.container ? frames.get(control.container) : null;
        const shown = control.kind !== "timer" && control.visible !== false &&
          (!container || container.visible !== false);
        const usable = control.enabled !== false && (!container || container.enabled !== false);
        view.node.hidden = !shown;
        view.set(control, usable, shownTexts);
      }
      for (const [name, view] of this.controls) {
        if (!seen.has(name)) {
          view.node.remove();
          this.controls.delete(name);
        }
      }
      layOut(this);
    }

    focus(name) {
      const view = this.controls.get(name);
      const target = view && (view.focusable || view.node);
      if (target && target.focus && !view.node.hidden) target.focus();
    }

    // Text typed and not yet sent (a click on a button sends it first).
    flush() {
      for (const view of this.controls.values()) if (view.flush) view.flush();
    }

    button(flag) {
      const control = this.data.find((c) => c.kind === "button" && c[flag] && c.visible !== false && c.enabled !== false);
      return control ? control.name : null;
    }

    make(control) {
      const act = this.act;
      const name = control.name;
      const send = (request) => act(Object.assign({ control: name }, request));
      switch (control.kind) {
        case "label": {
          const node = el("div", { class: "ctl label" });
          return { kind: control.kind, node, set: (c) => { node.textContent = caption(c.label); } };
        }
        case "frame": {
          const node = el("fieldset", { class: "ctl frame" });
          const legend = el("legend");
          node.append(legend);
          return { kind: control.kind, node, set: (c) => { legend.textContent = caption(c.label); } };
        }
        case "button": {
          const node = el("button", { type: "button", class: "ctl button", "data-control": name });
          node.addEventListener("click", () => send({ do: "press" }));
          return { kind: control.kind, node, focusable: node,
            set: (c, usable) => {
              node.textContent = caption(c.label);
              node.disabled = !usable;
              node.classList.toggle("default", !!c.default);
            } };
        }
        case "link": {
          const node = el("button", { type: "button", class: "ctl link", "data-control": name });
          node.addEventListener("click", () => send({ do: "press" }));
          return { kind: control.kind, node, focusable: node,
            set: (c, usable) => {
              node.textContent = caption(c.label);
              node.title = c.value || "";
              node.disabled = !usable;
            } };
        }
        case "check": {
          const box = el("input", { type: "checkbox", "data-control": name });
          const text = el("span");
          const node = el("label", { class: "ctl check" }, box, text);
          box.addEventListener("change", () => send({ do: "set", value: box.checked ? "1" : "0" }));
          return { kind: control.kind, node, focusable: box,
            set: (c, usable) => {
              text.textContent = caption(c.label);
              box.checked = c.value === "1";
              box.disabled = !usable || c.locked;
            } };
        }
        case "option": {
          const node = el("div", { class: "ctl option", role: "radiogroup", "data-control": name });
          let items = null;
          return { kind: control.kind, node,
            get focusable() { return node.querySelector("input:checked") || node.querySelector("input"); },
            set: (c, usable) => {
              node.setAttribute("aria-label", caption(c.label) || name);
              if (JSON.stringify(c.items) !== items) {
                items = JSON.stringify(c.items);
                node.replaceChildren();
                for (const item of c.items || []) {
                  const radio = el("input", { type: "radio", name: "opt-" + name + "-" + uniqueId() });
                  radio.addEventListener("change", () => { if (radio.checked) send({ do: "set", value: item }); });
                  node.append(el("label", { class: "option-item" }, radio, el("span", { text: caption(item) })));
                }
              }
              [...node.querySelectorAll("input")].forEach((radio, i) => {
                radio.checked = c.items[i] === c.value;
                radio.disabled = !usable || c.locked;
              });
            } };
        }
        case "text": return textControl(control, send);
        case "date": return dateControl(control, send);
        case "combo": return comboControl(control, send);
        case "list": return listControl(control, send);
        case "listview":
        case "tree": return rowsControl(control, send);
        case "bar": {
          const bar = el("progress", { class: "ctl bar" });
          return { kind: control.kind, node: bar,
            set: (c) => {
              const min = Number(c.minimum || 0);
              const max = Number(c.maximum || 100);
              bar.max = Math.max(1, max - min);
              bar.value = Math.max(0, Number(c.value || 0) - min);
              bar.setAttribute("aria-label", name);
            } };
        }
        case "timer": {
          // Ticks on the server; nothing to draw.
          const node = el("div", { class: "ctl timer", hidden: true });
          return { kind: control.kind, node, set: () => { node.hidden = true; } };
        }
        default: {
          const node = el("div", { class: "ctl other" });
          return { kind: control.kind, node, set: (c) => { node.textContent = caption(c.label); } };
        }
      }
    }
  }

  // ---------------------------------------------------------------- layout

  // The declared frames are the design, not the drawing. Each container (the
  // surface, a frame) is a grid whose lines are the edges of the controls in
  // it; a track is as wide or high as the design has it, and grows where its
  // contents need more. Captions wrap inside their boxes, a control keeps to
  // its own cells, and a dialog grows with what it shows.
  const MERGE = 4;    // edges closer than this are one line
  const LEGEND = 14;  // what a frame's caption takes of its top
  const ROOM = 40;    // the least room left of a box for its label

  function gridLines(values) {
    const out = [];
    for (const v of [...new Set(values)].sort((a, b) => a - b))
      if (!out.length || v - out[out.length - 1] > MERGE) out.push(v);
    return out;
  }

  // The line an edge merged into.
  function lineAt(lines, v) {
    let at = 0;
    for (let i = 0; i < lines.length; i++) if (lines[i] <= v) at = i;
    return at;
  }

  function tracks(lines) {
    const out = [];
    for (let i = 0; i + 1 < lines.length; i++) out.push("minmax(" + (lines[i + 1] - lines[i]) + "px, auto)");
    return out.join(" ") || "auto";
  }

  const area = (f) => f[2] * f[3];
  const encloses = (outer, inner) => inner[0] >= outer[0] - 2 && inner[1] >= outer[1] - 2 &&
    inner[0] + inner[2] <= outer[0] + outer[2] + 2 && inner[1] + inner[3] <= outer[1] + outer[3] + 2;

  // How a control of each kind takes its cells.
  function sizeItem(view, c) {
    const [, , width, height] = c.frame;
    const style = view.node.style;
    switch (c.kind) {
      case "button":
        style.minWidth = width + "px";
        style.minHeight = height + "px";
        break;
      case "label": case "check": case "link":
        style.maxWidth = "max(" + width + "px, 28em)";
        break;
      case "option": {
        const n = Math.max(1, (c.items || []).length);
        style.maxWidth = "max(" + width + "px, 28em)";
        style.gridAutoRows = "minmax(" + Math.floor(height / n) + "px, auto)";
        break;
      }
      case "frame": case "timer": break;
      default: {
        // Boxes keep the size they were given; what does not fit scrolls.
        const box = view.box ? view.box.field.style : style;
        box.width = width + "px";
        box.height = height + "px";
        break;
      }
    }
  }

  // Where a control is in the surface. The controls a frame holds are
  // placed by the surface's coordinates or, where one of them only fits the
  // frame so, by the frame's own (a caption check box at its top border):
  // then all of them are moved by the frame's place.
  function placedFrames(data) {
    const byName = new Map(data.map((c) => [c.name, c]));
    const held = new Map();
    for (const c of data) {
      const container = c.container && byName.get(c.container);
      if (container && container.kind === "frame") {
        if (!held.has(container.name)) held.set(container.name, []);
        held.get(container.name).push(c);
      }
    }
    const out = new Map();
    const frameOf = (c, depth) => {
      if (out.has(c.name)) return out.get(c.name);
      let f = c.frame;
      const container = c.container && byName.get(c.container);
      if (container && container.kind === "frame" && depth < 8) {
        const outer = frameOf(container, depth + 1);
        const moved = (g) => [g[0] + outer[0], g[1] + outer[1], g[2], g[3]];
        const siblings = held.get(container.name);
        if (siblings.some((o) => !encloses(outer, o.frame)) && siblings.every((o) => encloses(outer, moved(o.frame))))
          f = moved(f);
      }
      out.set(c.name, f);
      return f;
    };
    for (const c of data) frameOf(c, 0);
    return out;
  }

  // The cells of an option group's buttons, where other controls sit between
  // them (a box that belongs to one of the choices): each button then takes
  // its own row of the group's height, clear of the controls beside it.
  function splitOptions(c, frame, others) {
    const [left, top, width, height] = frame;
    const n = Math.max(1, (c.items || []).length);
    const step = height / n;
    const beside = others.filter((o) => o.frame[0] < left + width && o.frame[0] + o.frame[2] > left);
    const cells = [];
    for (let i = 0; i < n; i++) {
      let from = Math.round(top + i * step);
      let to = Math.round(top + (i + 1) * step);
      for (const o of beside) {
        const [, oTop, , oHeight] = o.frame;
        if (oTop <= from && oTop + oHeight > from) from = oTop + oHeight;
      }
      for (const o of beside) if (o.frame[1] > from && o.frame[1] < to) to = o.frame[1];
      cells.push([left, from, width, Math.max(MERGE + 1, to - from)]);
    }
    return cells;
  }

  function layOut(surface) {
    const placed = placedFrames(surface.data.filter((c) => c.frame && surface.controls.has(c.name)));
    const data = surface.data.filter((c) => placed.has(c.name)).map((c) => Object.assign({}, c, { frame: placed.get(c.name) }));
    const view = (c) => surface.controls.get(c.name);
    const byName = new Map(data.map((c) => [c.name, c]));
    const frames = data.filter((c) => c.kind === "frame");
    const smallestAround = (c, candidates) => candidates
      .filter((f) => f !== c && encloses(f.frame, c.frame))
      .sort((a, b) => area(a.frame) - area(b.frame))[0] || null;
    // The frame each control is drawn in: a frame's declared container, else
    // the smallest larger frame around it; another control's smallest frame
    // around it within its declared container (any shown frame without one).
    const parent = new Map();
    for (const f of frames) {
      const declared = f.container && byName.get(f.container);
      parent.set(f.name, declared && declared.kind === "frame" ? declared
        : smallestAround(f, frames.filter((g) => area(g.frame) > area(f.frame))));
    }
    const within = (f, ancestor) => {
      for (let p = f; p; p = parent.get(p.name)) if (p === ancestor) return true;
      return false;
    };
    for (const c of data) {
      if (c.kind === "frame") continue;
      const declared = c.container && byName.get(c.container);
      const base = declared && declared.kind === "frame" ? declared : null;
      const candidates = base ? frames.filter((f) => within(f, base)) : frames.filter((f) => !view(f).node.hidden);
      parent.set(c.name, smallestAround(c, candidates) || base);
    }
    const children = new Map([["", []]]);
    for (const f of frames) children.set(f.name, []);
    for (const c of data) children.get(parent.get(c.name) ? parent.get(c.name).name : "").push(c);
    // A frame without a caption shows nothing while nothing in it is shown.
    for (const f of [...frames].sort((a, b) => area(a.frame) - area(b.frame))) {
      if (!caption(f.label) && !children.get(f.name).some((c) => !view(c).node.hidden)) view(f).node.hidden = true;
    }
    for (const [name, items] of children) {
      const container = name ? byName.get(name) : null;
      const host = container ? view(container).node : surface.node;
      const shown = items.filter((c) => !view(c).node.hidden);
      // What takes cells of this grid: the controls, or an option group's
      // buttons one by one.
      const cells = [];
      for (const c of items) {
        const v = view(c);
        if (v.node.parentNode !== host) host.append(v.node);
        const others = shown.filter((o) => o !== c && o.kind !== "frame" && encloses(c.frame, o.frame));
        const split = c.kind === "option" && others.length > 0;
        v.node.classList.toggle("split", split);
        if (c.kind === "option" && !split) {
          for (const button of v.node.querySelectorAll(":scope > .option-item")) button.style.gridArea = "";
        }
        if (split) {
          const buttons = [...v.node.querySelectorAll(":scope > .option-item")];
          splitOptions(c, c.frame, others).forEach((frame, i) => {
            if (buttons[i]) cells.push({ c, v, node: buttons[i], frame, button: true });
          });
        } else {
          cells.push({ c, v, node: v.node, frame: c.frame });
        }
      }
      const shownCells = cells.filter((cell) => !cell.v.node.hidden);
      let box;
      if (container) {
        const [left, top, width, height] = container.frame;
        const head = caption(container.label) ? LEGEND : 0;
        box = [left, top + head, left + width, top + height];
      } else {
        box = [0, 0, 0, 0];
        for (const cell of shownCells) {
          box[2] = Math.max(box[2], cell.frame[0] + cell.frame[2] + 8);
          box[3] = Math.max(box[3], cell.frame[1] + cell.frame[3] + 8);
        }
      }
      const clampX = (x) => Math.max(box[0], Math.min(box[2], x));
      const clampY = (y) => Math.max(box[1], Math.min(box[3], y));
      const xs = [box[0], box[2]];
      const ys = [box[1], box[3]];
      for (const cell of shownCells) {
        xs.push(clampX(cell.frame[0]), clampX(cell.frame[0] + cell.frame[2]));
        ys.push(clampY(cell.frame[1]), clampY(cell.frame[1] + cell.frame[3]));
      }
      const columns = gridLines(xs);
      const rows = gridLines(ys);
      host.style.gridTemplateColumns = tracks(columns);
      host.style.gridTemplateRows = tracks(rows);
      const span = (lines, from, to) => {
        const a = Math.min(lineAt(lines, from), lines.length - 2);
        return [a, Math.max(a + 1, lineAt(lines, to))];
      };
      for (const cell of cells) {
        const { c, v, node } = cell;
        const [l, t, w, h] = cell.frame;
        let [c0, c1] = span(columns, clampX(l), clampX(l + w));
        const [r0, r1] = span(rows, clampY(t), clampY(t + h));
        if (v.box) {
          // The label takes the cells left of the box up to the nearest
          // control beside it, when they leave it room.
          let from = 0;
          for (const o of shownCells) {
            if (o.c === c || o.frame[0] + o.frame[2] > l + MERGE) continue;
            const overlap = Math.min(t + h, o.frame[1] + o.frame[3]) - Math.max(t, o.frame[1]);
            if (overlap > MERGE) from = Math.max(from, lineAt(columns, clampX(o.frame[0] + o.frame[2])));
          }
          const room = v.box.label.textContent && from < c0 && columns[c0] - columns[from] >= ROOM;
          v.box.label.hidden = !room;
          const start = room ? from : c0;
          v.box.label.style.gridColumn = "1 / " + (c0 - start + 1);
          v.box.field.style.gridColumn = (c0 - start + 1) + " / -1";
          c0 = start;
        }
        node.style.gridColumn = (c0 + 1) + " / " + (c1 + 1);
        node.style.gridRow = (r0 + 1) + " / " + (r1 + 1);
        if (!cell.button) sizeItem(v, c);
      }
    }
  }

  let ids = 0;
  const uniqueId = () => String(++ids);

  // What decides which element a control needs: a change makes it anew.
  function shapeOf(control) {
    if (control.kind === "text") return (control.multiLine ? "m" : "s") + (control.password ? "p" : "");
    if (control.kind === "combo") return control.editable ? "e" : "d";
    if (control.kind === "list") return control.checkBoxes ? "c" : control.multiSelect ? "m" : "s";
    if (control.kind === "date") return String(control.value || "").length > 10 ? "t" : "d";
    return "";
  }

  // A box's label, drawn beside it on the left where the layout finds room;
  // otherwise only its accessible name. A text another control shows
  // already is not drawn twice.
  function boxed(field, kind, name) {
    const label = el("span", { class: "box-label", "aria-hidden": "true" });
    const node = el("div", { class: "ctl box " + kind }, label, field);
    return {
      node, label, field,
      setLabel: (c, shownTexts) => {
        const text = caption(c.label);
        field.setAttribute("aria-label", text || name);
        label.textContent = text && !shownTexts.has(text) ? text : "";
      },
    };
  }

  function textControl(control, send) {
    const field = control.multiLine ? el("textarea", { spellcheck: "false" }) : el("input", { type: "text", spellcheck: "false" });
    if (control.password) {
      field.type = "password";
      field.autocomplete = "new-password";
    }
    field.dataset.control = control.name;
    const box = boxed(field, "text", control.name);
    let shown = "";     // the value the console has
    let edited = false; // typed since
    let keys = "";
    field.addEventListener("input", () => {
      edited = true;
      if (keys === "digits") {
        const digits = field.value.replace(/[^0-9]/g, "");
        if (digits !== field.value) field.value = digits;
      }
    });
    const flush = () => {
      if (!edited) return;
      edited = false;
      shown = field.value;
      send({ do: "set", value: field.value });
    };
    field.addEventListener("change", flush);
    return { kind: "text", shape: shapeOf(control), node: box.node, box, focusable: field, flush,
      set: (c, usable, shownTexts) => {
        box.setLabel(c, shownTexts);
        keys = c.keys || "";
        field.disabled = !usable;
        field.readOnly = !!c.locked;
        if (c.maxLength) field.maxLength = c.maxLength;
        else field.removeAttribute("maxlength");
        // A password box never holds the password: the marker says one is set.
        let value = c.value || "";
        if (c.password) {
          field.placeholder = value ? "(password set)" : "";
          value = "";
        }
        if (!edited && (document.activeElement !== field || value !== shown)) field.value = value;
        if (value !== shown && document.activeElement !== field) edited = false;
        shown = value;
      } };
  }

  function dateControl(control, send) {
    const withTime = shapeOf(control) === "t";
    const field = el("input", { type: withTime ? "text" : "date", "data-control": control.name });
    if (withTime) field.placeholder = "YYYY-MM-DD HH:MM:SS";
    const box = boxed(field, "date", control.name);
    field.addEventListener("change", () => send({ do: "set", value: field.value }));
    return { kind: "date", shape: shapeOf(control), node: box.node, box, focusable: field,
      set: (c, usable, shownTexts) => {
        box.setLabel(c, shownTexts);
        field.disabled = !usable || c.locked;
        if (document.activeElement !== field) field.value = c.value || "";
      } };
  }

  function comboControl(control, send) {
    if (control.editable) {
      const list = el("datalist", { id: "list-" + uniqueId() });
      const field = el("input", { type: "text", list: list.id, "data-control": control.name, spellcheck: "false" });
      const box = boxed(field, "combo", control.name);
      box.node.append(list);
      let edited = false;
      field.addEventListener("input", () => { edited = true; });
      const flush = () => {
        if (!edited) return;
        edited = false;
        send({ do: "set", value: field.value });
      };
      field.addEventListener("change", flush);
      let items = null;
      return { kind: "combo", shape: "e", node: box.node, box, focusable: field, flush,
        set: (c, usable, shownTexts) => {
          box.setLabel(c, shownTexts);
          field.disabled = !usable || c.locked;
          if (JSON.stringify(c.items) !== items) {
            items = JSON.stringify(c.items);
            list.replaceChildren(...(c.items || []).map((item) => { const o = el("option"); o.value = item; return o; }));
          }
          if (!edited && document.activeElement !== field) field.value = c.value || "";
        } };
    }
    const select = el("select", { "data-control": control.name });
    const box = boxed(select, "combo", control.name);
    select.addEventListener("change", () => send({ do: "set", value: select.value }));
    let items = null;
    return { kind: "combo", shape: "d", node: box.node, box, focusable: select,
      set: (c, usable, shownTexts) => {
        box.setLabel(c, shownTexts);
        select.disabled = !usable || c.locked;
        if (JSON.stringify(c.items) !== items) {
          items = JSON.stringify(c.items);
          select.replaceChildren(...(c.items || []).map((item) => el("option", { text: item, value: item })));
        }
        select.selectedIndex = typeof c.selected === "number" ? c.selected : (c.items || []).indexOf(c.value);
      } };
  }

  function listControl(control, send) {
    const many = control.multiSelect || control.checkBoxes;
    if (control.checkBoxes) {
      const node = el("div", { class: "ctl list checks", role: "group", "data-control": control.name, tabindex: "-1" });
      let items = null;
      let current = [];
      const changed = () => {
        const ticked = [...node.querySelectorAll("input")].filter((b) => b.checked).map((b) => b.value);
        send({ do: "set", value: ticked });
      };
      return { kind: "list", shape: "c", node, get focusable() { return node.querySelector("input"); },
        set: (c, usable) => {
          node.setAttribute("aria-label", caption(c.label) || c.name);
          if (JSON.stringify(c.items) !== items) {
            items = JSON.stringify(c.items);
            node.replaceChildren(...(c.items || []).map((item) => {
              const box = el("input", { type: "checkbox" });
              box.value = item;
              box.addEventListener("change", changed);
              return el("label", { class: "check-item" }, box, el("span", { text: item }));
            }));
          }
          current = Array.isArray(c.selected) ? c.selected : [];
          [...node.querySelectorAll("input")].forEach((box, i) => {
            box.checked = current.includes(i);
            box.disabled = !usable || c.locked;
          });
        } };
    }
    const select = el("select", { size: "4", "data-control": control.name });
    if (many) select.multiple = true;
    const box = boxed(select, "list", control.name);
    select.addEventListener("change", () => {
      if (many) send({ do: "set", value: [...select.selectedOptions].map((o) => o.value) });
      else send({ do: "set", value: select.value });
    });
    select.addEventListener("dblclick", () => {
      if (select.value) send({ do: "activate", rows: [select.value] });
    });
    let items = null;
    return { kind: "list", shape: many ? "m" : "s", node: box.node, box, focusable: select,
      set: (c, usable, shownTexts) => {
        box.setLabel(c, shownTexts);
        select.disabled = !usable || c.locked;
        if (JSON.stringify(c.items) !== items) {
          items = JSON.stringify(c.items);
          select.replaceChildren(...(c.items || []).map((item) => el("option", { text: item, value: item })));
        }
        const chosen = Array.isArray(c.selected) ? c.selected : [c.selected];
        [...select.options].forEach((o, i) => { o.selected = chosen.includes(i); });
      } };
  }

  // List views and trees inside pages and dialogs.
  function rowsControl(control, send) {
    const node = el("div", { class: "ctl rows " + control.kind, role: control.kind === "tree" ? "tree" : "grid",
      tabindex: "0", "data-control": control.name });
    let data = control;
    const keyOf = (row) => row.key || (row.cells && row.cells[0]) || "";
    const checkedKeys = () => {
      const out = [];
      const walk = (rows) => rows.forEach((r) => { if (r.checked) out.push(keyOf(r)); walk(r.children || []); });
      walk(data.rows || []);
      return out;
    };
    const draw = (usable) => {
      node.replaceChildren();
      node.setAttribute("aria-label", caption(data.label) || data.name);
      node.classList.toggle("disabled", !usable);
      if (data.kind === "listview" && (data.columns || []).length) {
        node.append(el("div", { class: "rows-head", role: "row" },
          ...data.columns.map((text) => el("span", { class: "cell", role: "columnheader", text }))));
      }
      const rowsOf = (rows, depth) => {
        for (const row of rows) {
          const line = el("div", { class: "rows-line" + (row.selected ? " selected" : ""), role: "row",
            "aria-selected": row.selected ? "true" : "false", "data-key": keyOf(row) });
          line.style.setProperty("--depth", String(depth));
          if (data.checkBoxes) {
            const box = el("input", { type: "checkbox", "aria-label": (row.cells || [])[0] || keyOf(row) });
            box.checked = !!row.checked;
            box.disabled = !usable;
            box.addEventListener("click", (event) => event.stopPropagation());
            box.addEventListener("change", () => {
              row.checked = box.checked;
              send({ do: "set", value: checkedKeys() });
            });
            line.append(box);
          }
          for (const cell of row.cells || []) line.append(el("span", { class: "cell", role: "gridcell", text: cell }));
          line.addEventListener("click", () => { if (usable) send({ do: "set", value: keyOf(row) }); });
          line.addEventListener("dblclick", () => { if (usable) send({ do: "activate", rows: [keyOf(row)] }); });
          node.append(line);
          if (row.children && row.children.length) rowsOf(row.children, depth + 1);
        }
      };
      rowsOf(data.rows || [], 0);
    };
    node.addEventListener("keydown", (event) => {
      const lines = [...node.querySelectorAll(".rows-line")];
      const at = lines.findIndex((l) => l.classList.contains("selected"));
      let next = -1;
      if (event.key === "ArrowDown") next = Math.min(lines.length - 1, at + 1);
      else if (event.key === "ArrowUp") next = Math.max(0, at - 1);
      else if (event.key === "Enter" && at >= 0) {
        event.preventDefault();
        send({ do: "activate", rows: [lines[at].dataset.key] });
        return;
      }
      if (next >= 0 && next !== at) {
        event.preventDefault();
        send({ do: "set", value: lines[next].dataset.key });
      }
    });
    let drawn = null;
    return { kind: control.kind, node, focusable: node,
      set: (c, usable) => {
        const text = JSON.stringify([c.rows, c.columns, usable]);
        data = c;
        if (text !== drawn) {
          drawn = text;
          draw(usable);
        }
      } };
  }

  // ---------------------------------------------------------------- dialogs (forms)

  const formsOpen = []; // {id, box, surface, actions, waiting}

  function closeFormsAbove(id) {
    while (formsOpen.length && formsOpen[formsOpen.length - 1].id > id) {
      const form = formsOpen.pop();
      form.box.close();
      if (form.waiting) form.waiting(null);
    }
  }

  // Shows the waiting form (or brings it up to date) and resolves with the
  // reply to the next thing the user does in it.
  function runForm(data) {
    let form = formsOpen.find((f) => f.id === data.id);
    if (!form) {
      form = { id: data.id, actions: [], waiting: null };
      const closeBox = () => form.push({ do: "answer", answer: "cancel" });
      form.box = modal(data.title, "form", closeBox);
      form.box.dialog.dataset.form = data.name || "";
      form.surface = new Surface((action) => form.push(Object.assign({ form: data.id }, action)));
      form.box.dialog.append(el("div", { class: "dialog-body" }, form.surface.node));
      form.push = (request) => {
        if (request.do === "press") form.surface.flush();
        form.actions.push(request);
        if (form.waiting) {
          const resolve = form.waiting;
          form.waiting = null;
          resolve(form.actions.shift());
        }
      };
      form.box.layer.addEventListener("keydown", (event) => {
        if (event.key !== "Enter" || event.target.tagName === "TEXTAREA" || event.target.tagName === "BUTTON") return;
        const button = form.surface.button("default");
        if (button) {
          event.preventDefault();
          form.surface.flush();
          form.push({ form: data.id, control: button, do: "press" });
        }
      });
      form.box.layer.addEventListener("keydown", (event) => {
        if (event.key !== "Escape") return;
        const button = form.surface.button("cancel");
        if (button) {
          event.preventDefault();
          event.stopImmediatePropagation();
          form.push({ form: data.id, control: button, do: "press" });
        }
      }, true);
      formsOpen.push(form);
      form.surface.update(data.controls);
      form.surface.focus(data.focus || (data.controls.find((c) => c.kind !== "label" && c.kind !== "frame" &&
        c.visible !== false && c.enabled !== false) || {}).name);
    } else {
      form.box.dialog.querySelector(".dialog-title span").textContent = data.title || "";
      form.surface.update(data.controls);
      if (data.focus && !form.box.dialog.contains(document.activeElement)) form.surface.focus(data.focus);
    }
    return new Promise((resolve) => {
      const next = (request) => {
        if (!request) return resolve({ ok: true, prompts: [] });
        post(request).then(resolve, () => resolve({ ok: true, prompts: [] }));
      };
      if (form.actions.length) next(form.actions.shift());
      else form.waiting = next;
    });
  }

  // ---------------------------------------------------------------- property sheets

  const sheets = new Map(); // id -> {window_, tabs, surface, data}

  function showSheet(data) {
    let sheet = sheets.get(data.id);
    if (!sheet) {
      const window_ = floating(data.title, "sheet");
      sheet = { window_, data, surface: null };
      window_.frame.dataset.sheet = String(data.id);
      sheet.tabs = el("div", { class: "tabs", role: "tablist" });
      sheet.surface = new Surface((action) => sheetRequest(sheet, Object.assign({ page: sheet.data.active }, action)));
      sheet.panel = el("div", { class: "tab-panel", role: "tabpanel" }, sheet.surface.node);
      window_.body.append(sheet.tabs, sheet.panel);
      sheet.ok = el("button", { type: "button", "data-sheet-button": "ok", text: "OK", class: "default",
        onclick: () => finishSheet(sheet, "ok") });
      sheet.cancel = el("button", { type: "button", "data-sheet-button": "cancel", text: "Cancel",
        onclick: () => finishSheet(sheet, "cancel") });
      sheet.apply = el("button", { type: "button", "data-sheet-button": "apply", text: "Apply",
        onclick: () => finishSheet(sheet, "apply") });
      window_.buttons.append(sheet.ok, sheet.cancel, sheet.apply);
      window_.frame.onclose = () => finishSheet(sheet, "cancel");
      // Typing changes the page at once, as each key would: Apply need not
      // wait for the text to be sent.
      sheet.panel.addEventListener("input", () => { sheet.apply.disabled = false; });
      window_.frame.addEventListener("keydown", (event) => {
        if (event.key === "Enter" && event.target.tagName === "INPUT" && event.target.type !== "checkbox") {
          event.preventDefault();
          sheet.surface.flush();
          finishSheet(sheet, "ok");
        }
      });
      sheets.set(data.id, sheet);
    } else {
      raise(sheet.window_.frame);
    }
    drawSheet(sheet, data);
    const page = data.pages.find((p) => p.title === data.active);
    if (page && !page.initialised) sheetRequest(sheet, { do: "page", page: page.title });
  }

  function drawSheet(sheet, data) {
    sheet.data = data;
    sheet.window_.title.textContent = data.title || "Properties";
    sheet.tabs.replaceChildren(...data.pages.map((page) => {
      const tab = el("button", { type: "button", role: "tab", class: "tab", text: page.title,
        "aria-selected": page.title === data.active ? "true" : "false",
        tabindex: page.title === data.active ? "0" : "-1" });
      tab.addEventListener("click", () => {
        if (page.title !== sheet.data.active) {
          sheet.surface.flush();
          sheetRequest(sheet, { do: "page", page: page.title });
        }
      });
      tab.addEventListener("keydown", (event) => {
        const i = data.pages.indexOf(page);
        const next = event.key === "ArrowRight" ? i + 1 : event.key === "ArrowLeft" ? i - 1 : -1;
        if (next >= 0 && next < data.pages.length) {
          event.preventDefault();
          sheetRequest(sheet, { do: "page", page: data.pages[next].title }).then(() => {
            const tabs = sheet.tabs.querySelectorAll(".tab");
            if (tabs[next]) tabs[next].focus();
          });
        }
      });
      return tab;
    }));
    const page = data.pages.find((p) => p.title === data.active) || data.pages[0];
    if (page) {
      if (sheet.shownPage !== page.title) {
        sheet.surface.node.replaceChildren();
        sheet.surface.controls.clear();
        sheet.shownPage = page.title;
      }
      sheet.surface.update(page.controls || []);
      if (page.focus && !sheet.window_.frame.contains(document.activeElement)) sheet.surface.focus(page.focus);
    }
    sheet.apply.disabled = !data.pages.some((p) => p.changed);
    if (data.open === false) closeSheet(sheet);
    else keepInView(sheet.window_.frame);
  }

  function closeSheet(sheet) {
    sheet.window_.close();
    sheets.delete(sheet.data.id);
  }

  async function sheetRequest(sheet, request) {
    const reply = await call(Object.assign({ sheet: sheet.data.id }, request));
    if (reply.sheet && sheets.get(sheet.data.id) === sheet) drawSheet(sheet, reply.sheet);
    return reply;
  }

  async function finishSheet(sheet, what) {
    sheet.surface.flush();
    const reply = await call({ do: what, sheet: sheet.data.id });
    if (reply.ok === false && /no open sheet/.test(reply.error || "")) closeSheet(sheet);
    else if (reply.sheet && sheets.get(sheet.data.id) === sheet) drawSheet(sheet, reply.sheet);
    if (what !== "cancel") await refreshAll();
    return reply;
  }

  // ---------------------------------------------------------------- the tree

  const tree = {
    roots: [],
    collapsed: new Set(), // paths the user closed
    selected: null,       // path of the selected node
    focus: null,          // path of the node with the keyboard focus
  };

  function nodeAt(path) {
    let list = tree.roots;
    let node = null;
    for (const name of path) {
      node = (list || []).find((n) => n.name === name);
      if (!node) return null;
      list = node.children;
    }
    return node;
  }

  function isOpen(node, path) {
    return !!node.expanded && !tree.collapsed.has(pathKey(path));
  }

  function renderTree() {
    const root = $("tree");
    const hadFocus = root.contains(document.activeElement);
    const items = [];
    const build = (nodes, parentPath, level) => nodes.map((node) => {
      const path = parentPath.concat(node.name);
      const open = isOpen(node, path);
      const leaf = node.expanded && (!node.children || node.children.length === 0);
      const item = el("li", { role: "treeitem", "aria-level": String(level),
        "aria-expanded": leaf ? null : open ? "true" : "false",
        "aria-selected": samePath(path, tree.selected) ? "true" : "false",
        tabindex: samePath(path, tree.focus) ? "0" : "-1" });
      item.dataset.path = JSON.stringify(path);
      const toggle = el("span", { class: "toggle" + (leaf ? " leaf" : ""), "aria-hidden": "true",
        text: leaf ? "" : open ? "\u25be" : "\u25b8" });
      const label = el("span", { class: "node-label", text: node.name });
      label.title = node.name;
      item.append(el("div", { class: "node node-" + String(node.type || "").replace(/[^A-Za-z0-9_-]/g, "") }, toggle, label));
      items.push(item);
      if (open && node.children && node.children.length) {
        const group = el("ul", { role: "group" });
        group.append(...build(node.children, path, level + 1));
        item.append(group);
      }
      return item;
    });
    root.replaceChildren(...build(tree.roots, [], 1));
    if (!root.querySelector("[tabindex='0']") && root.firstElementChild) root.firstElementChild.tabIndex = 0;
    // Drawn anew, the tree keeps the keyboard focus it had.
    if (hadFocus) {
      const focused = root.querySelector("[tabindex='0']");
      if (focused) focused.focus({ preventScroll: true });
    }
  }

  function treeItemPath(item) {
    return item && item.dataset.path ? JSON.parse(item.dataset.path) : null;
  }

  async function loadTree() {
    const reply = await call({ do: "tree" });
    if (reply.nodes) {
      tree.roots = reply.nodes;
      renderTree();
    }
  }

  async function expand(path) {
    tree.collapsed.delete(pathKey(path));
    const node = nodeAt(path);
    if (node && node.expanded && node.children) {
      renderTree();
      return;
    }
    const reply = await call({ do: "expand", path });
    const target = nodeAt(path);
    if (target && reply.children) {
      const before = new Map((target.children || []).map((c) => [c.name, c]));
      target.children = reply.children.map((c) => Object.assign({}, before.get(c.name) || {}, c));
      target.expanded = true;
    }
    renderTree();
  }

  function collapse(path) {
    tree.collapsed.add(pathKey(path));
    if (tree.selected && pathKey(tree.selected).startsWith(pathKey(path) + "\u0000")) tree.selected = path;
    renderTree();
  }

  function focusTree(path) {
    tree.focus = path;
    renderTree();
    const item = [...$("tree").querySelectorAll("[role=treeitem]")].find((i) => samePath(treeItemPath(i), path));
    if (item) {
      item.focus();
      item.scrollIntoView({ block: "nearest" });
    }
  }

  function visibleItems() {
    return [...$("tree").querySelectorAll("[role=treeitem]")].filter((i) => i.offsetParent !== null);
  }

  $("tree").addEventListener("click", (event) => {
    const item = event.target.closest("[role=treeitem]");
    if (!item) return;
    event.stopPropagation();
    const path = treeItemPath(item);
    const node = nodeAt(path);
    if (event.target.classList.contains("toggle")) {
      if (node && isOpen(node, path)) collapse(path);
      else expand(path);
      tree.focus = path;
      return;
    }
    tree.focus = path;
    selectNode(path);
  });

  $("tree").addEventListener("dblclick", (event) => {
    const item = event.target.closest("[role=treeitem]");
    if (!item || event.target.classList.contains("toggle")) return;
    const path = treeItemPath(item);
    const node = nodeAt(path);
    if (node && isOpen(node, path)) collapse(path);
    else expand(path);
  });

  $("tree").addEventListener("contextmenu", (event) => {
    const item = event.target.closest("[role=treeitem]");
    if (!item) return;
    event.preventDefault();
    const path = treeItemPath(item);
    tree.focus = path;
    if (!samePath(path, tree.selected)) selectNode(path);
    openMenu({ path }, event.clientX, event.clientY);
  });

  $("tree").addEventListener("keydown", (event) => {
    const items = visibleItems();
    const current = items.findIndex((i) => i === document.activeElement);
    if (current < 0) return;
    const path = treeItemPath(items[current]);
    const node = nodeAt(path);
    const go = (index) => {
      event.preventDefault();
      if (index >= 0 && index < items.length) focusTree(treeItemPath(items[index]));
    };
    switch (event.key) {
      case "ArrowDown": return go(current + 1);
      case "ArrowUp": return go(current - 1);
      case "Home": return go(0);
      case "End": return go(items.length - 1);
      case "ArrowRight":
        event.preventDefault();
        if (node && !isOpen(node, path)) expand(path).then(() => focusTree(path));
        else if (node && node.children && node.children.length) focusTree(path.concat(node.children[0].name));
        return;
      case "ArrowLeft":
        event.preventDefault();
        if (node && isOpen(node, path) && !(node.expanded && !(node.children || []).length)) collapse(path), focusTree(path);
        else if (path.length > 1) focusTree(path.slice(0, -1));
        return;
      case "Enter":
      case " ":
        event.preventDefault();
        selectNode(path);
        return;
      case "ContextMenu": {
        event.preventDefault();
        const box = items[current].getBoundingClientRect();
        if (!samePath(path, tree.selected)) selectNode(path);
        openMenu({ path }, box.left + 24, box.bottom);
        return;
      }
      default:
        if (event.key.length === 1 && !event.ctrlKey && !event.altKey && !event.metaKey) {
          // Type to find: the next visible node whose name starts with the key.
          const key = event.key.toLowerCase();
          for (let i = 1; i <= items.length; i++) {
            const candidate = items[(current + i) % items.length];
            const p = treeItemPath(candidate);
            if (p[p.length - 1].toLowerCase().startsWith(key)) return go((current + i) % items.length);
          }
        }
    }
  });

  // ---------------------------------------------------------------- the result view

  const ROW_HEIGHT = 24;
  const result = {
    path: null,
    view: null,
    rows: new Map(),   // position (1-based) -> row
    fetching: new Set(),
    selected: new Set(), // positions
    anchor: 0,
    cursor: 0,
    sort: null,        // {column, descending}
    generation: 0,
  };

  async function selectNode(path) {
    tree.selected = path;
    tree.focus = path;
    renderTree();
    const generation = ++result.generation;
    const reply = await call({ do: "select", path, first: 1, count: pageSize() });
    if (generation !== result.generation) return;
    if (reply.view) {
      const same = samePath(result.path, path);
      result.path = path;
      showView(reply.view, same);
    } else if (reply.ok === false) {
      result.path = path;
      result.view = null;
      $("view").replaceChildren(el("div", { class: "empty", text: "This node shows nothing." }));
    }
  }

  function pageSize() {
    return Math.max(20, Math.ceil(($("view").clientHeight || 600) / ROW_HEIGHT) + 2);
  }

  function rowRef(position) {
    const row = result.rows.get(position);
    if (!row) return { index: position };
    if (row.key) return row.key;
    if (result.view && result.view.virtual) return { index: position };
    return (row.cells && row.cells[0]) || { index: position };
  }

  function selectedRefs() {
    return [...result.selected].sort((a, b) => a - b).map(rowRef);
  }

  function showView(view, keepSelection) {
    const previous = result.view;
    result.view = view;
    $("status").textContent = view.status || "";
    $("description").textContent = view.description || "";
    $("description").hidden = !view.description;
    if (view.kind === "list") {
      const keys = keepSelection && previous && previous.kind === "list"
        ? new Set([...result.selected].map((p) => (result.rows.get(p) || {}).key).filter(Boolean)) : null;
      result.rows = new Map();
      result.fetching = new Set();
      (view.rows || []).forEach((row, i) => result.rows.set((view.first || 1) + i, row));
      result.selected = new Set();
      if (keys && keys.size) for (const [p, row] of result.rows) if (keys.has(row.key)) result.selected.add(p);
      if (!keepSelection) {
        result.sort = null;
        result.cursor = 0;
      }
      drawList(!keepSelection);
    } else if (view.kind === "taskpad") {
      drawTaskpad(view);
    } else if (view.kind === "url") {
      drawUrl(view);
    } else {
      $("view").replaceChildren(el("div", { class: "empty" }));
    }
  }

  function drawTaskpad(view) {
    const tasks = el("div", { class: "tasks", role: "list" });
    for (const task of view.tasks || []) {
      const button = el("button", { type: "button", class: "task", role: "listitem", "data-task": task.key },
        el("span", { class: "task-text", text: task.text }),
        task.help ? el("span", { class: "task-help", text: task.help }) : null);
      button.addEventListener("click", async () => {
        await call({ do: "task", path: result.path, task: task.key });
        await refreshAll();
      });
      tasks.append(button);
    }
    $("view").replaceChildren(el("div", { class: "taskpad" },
      view.title ? el("h1", { text: view.title }) : null,
      view.taskpadDescription ? el("p", { class: "taskpad-description", text: view.taskpadDescription }) : null,
      tasks));
  }

  function drawUrl(view) {
    const frame = el("iframe", { class: "url-view", sandbox: "", title: view.file || "Page",
      referrerpolicy: "no-referrer" });
    if (typeof view.frame === "string" && /^\/frame\/[0-9]+$/.test(view.frame)) frame.src = view.frame;
    $("view").replaceChildren(frame);
  }

  function drawList(scrollTop) {
    const view = result.view;
    const columns = view.columns || [];
    const count = typeof view.count === "number" ? view.count : (view.rows || []).length;
    const template = columns.map((c, i) => (i === 0 ? "minmax(12em, 2fr)" : "minmax(7em, 1fr)")).join(" ") || "1fr";
    const head = el("div", { class: "list-head", role: "row" });
    head.style.gridTemplateColumns = template;
    columns.forEach((column) => {
      const sorted = result.sort && result.sort.column === column.key;
      const header = el("button", { type: "button", class: "column", role: "columnheader", "data-column": column.key,
        "aria-sort": sorted ? (result.sort.descending ? "descending" : "ascending") : "none",
        disabled: view.virtual ? true : null, title: view.virtual ? "" : "Sort by " + column.text },
      el("span", { text: column.text }), sorted ? el("span", { class: "sort-mark", "aria-hidden": "true",
        text: result.sort.descending ? " \u25bc" : " \u25b2" }) : null);
      header.addEventListener("click", () => sortBy(column.key));
      head.append(header);
    });
    const body = el("div", { class: "list-body", role: "rowgroup" });
    const spacer = el("div", { class: "list-spacer" });
    spacer.style.height = count * ROW_HEIGHT + "px";
    body.append(spacer);
    const grid = el("div", { class: "list", role: "grid", tabindex: "0", "aria-label": view.name || "List",
      "aria-rowcount": String(count), "aria-multiselectable": view.multiSelect ? "true" : "false" }, head, body);
    grid.style.setProperty("--columns", template);
    $("view").replaceChildren(grid);
    if (count === 0) body.append(el("div", { class: "empty", text: "There are no items to show in this view." }));
    if (scrollTop) body.scrollTop = 0;
    let scheduled = false;
    body.addEventListener("scroll", () => {
      if (scheduled) return;
      scheduled = true;
      requestAnimationFrame(() => {
        scheduled = false;
        drawRows();
      });
    });
    grid.addEventListener("keydown", listKeys);
    body.addEventListener("click", rowClick);
    body.addEventListener("dblclick", rowDoubleClick);
    body.addEventListener("contextmenu", rowMenu);
    drawRows();
  }

  // The rows in view, drawn at their places; the ones not yet here are asked
  // for, and only those.
  function drawRows() {
    const body = document.querySelector("#view .list-body");
    if (!body || !result.view) return;
    const count = typeof result.view.count === "number" ? result.view.count : result.rows.size;
    const first = Math.max(1, Math.floor(body.scrollTop / ROW_HEIGHT) + 1);
    const last = Math.min(count, first + Math.ceil(body.clientHeight / ROW_HEIGHT));
    // Lines still in view stay the same elements (a double click spans two
    // draws); the others go.
    const lines = new Map();
    for (const line of [...body.querySelectorAll(".list-row")]) {
      const position = Number(line.dataset.position);
      if (position < first || position > last) line.remove();
      else lines.set(position, line);
    }
    const columns = result.view.columns && result.view.columns.length ? result.view.columns : [{}];
    let missingFrom = 0;
    let missingTo = 0;
    for (let position = first; position <= last; position++) {
      const row = result.rows.get(position);
      if (!row && !result.fetching.has(position)) {
        if (!missingFrom) missingFrom = position;
        missingTo = position;
      }
      let line = lines.get(position);
      if (!line) {
        line = el("div", { role: "row", "aria-rowindex": String(position) });
        line.dataset.position = String(position);
        line.style.top = (position - 1) * ROW_HEIGHT + "px";
        line.style.gridTemplateColumns = "var(--columns)";
        columns.forEach(() => line.append(el("span", { class: "cell", role: "gridcell" })));
        body.append(line);
      }
      const selected = result.selected.has(position);
      line.className = "list-row" + (selected ? " selected" : "") + (position === result.cursor ? " cursor" : "") +
        (row ? "" : " loading");
      line.setAttribute("aria-selected", selected ? "true" : "false");
      const cells = row ? row.cells || [] : [];
      [...line.children].forEach((cell, i) => {
        const value = row ? cells[i] || "" : i === 0 ? "\u2026" : "";
        if (cell.textContent !== value) cell.textContent = value;
      });
    }
    if (missingFrom) fetchRows(missingFrom, missingTo - missingFrom + 1);
  }

  async function fetchRows(first, count) {
    const generation = result.generation;
    for (let p = first; p < first + count; p++) result.fetching.add(p);
    let reply;
    try {
      reply = await call({ do: "select", path: result.path, first, count });
    } finally {
      for (let p = first; p < first + count; p++) result.fetching.delete(p);
    }
    if (generation !== result.generation || !reply.view || reply.view.kind !== "list") return;
    (reply.view.rows || []).forEach((row, i) => result.rows.set((reply.view.first || first) + i, row));
    if (typeof reply.view.count === "number" && reply.view.count !== result.view.count) {
      result.view.count = reply.view.count;
      drawList(false);
      return;
    }
    drawRows();
  }

  async function sortBy(column) {
    const descending = !!(result.sort && result.sort.column === column && !result.sort.descending);
    const generation = ++result.generation;
    const reply = await call({ do: "select", path: result.path, sort: { column, descending }, first: 1, count: pageSize() });
    if (generation !== result.generation || !reply.view) return;
    result.sort = { column, descending };
    showView(reply.view, true);
    result.selected = new Set();
    drawRows();
  }

  function positionOf(event) {
    const line = event.target.closest(".list-row");
    return line ? Number(line.dataset.position) : 0;
  }

  function choose(position, event) {
    const multi = result.view && result.view.multiSelect;
    if (multi && event && event.shiftKey && result.anchor) {
      result.selected = new Set();
      const [a, b] = [Math.min(result.anchor, position), Math.max(result.anchor, position)];
      for (let p = a; p <= b; p++) result.selected.add(p);
    } else if (multi && event && (event.ctrlKey || event.metaKey)) {
      if (result.selected.has(position)) result.selected.delete(position);
      else result.selected.add(position);
      result.anchor = position;
    } else {
      result.selected = new Set([position]);
      result.anchor = position;
    }
    result.cursor = position;
    drawRows();
    updateStatusSelection();
  }

  function updateStatusSelection() {
    const n = result.selected.size;
    const base = (result.view && result.view.status) || "";
    $("status").textContent = n > 1 ? (base ? base + " \u2014 " : "") + n + " selected" : base;
  }

  function rowClick(event) {
    const position = positionOf(event);
    if (!position) return;
    choose(position, event);
    document.querySelector("#view .list").focus({ preventScroll: true });
  }

  async function rowDoubleClick(event) {
    const position = positionOf(event);
    if (!position) return;
    await activateRows([position]);
  }

  async function activateRows(positions) {
    const row = result.rows.get(positions[0]);
    const path = result.path;
    const reply = await call({ do: "activate", path, rows: positions.map(rowRef) });
    // A row that is a node of the tree opens that node, as in the tree.
    if (row && row.node && !reply.sheet && reply.ok !== false) {
      const name = (row.cells || [])[0];
      if (name) {
        await expand(path);
        await selectNode(path.concat(name));
        return;
      }
    }
    await refreshAll();
  }

  function rowMenu(event) {
    const position = positionOf(event);
    event.preventDefault();
    if (position && !result.selected.has(position)) choose(position, null);
    const rows = position ? selectedRefs() : [];
    openMenu(rows.length ? { path: result.path, rows } : { path: result.path }, event.clientX, event.clientY);
  }

  function listKeys(event) {
    const view = result.view;
    if (!view || view.kind !== "list") return;
    const count = typeof view.count === "number" ? view.count : result.rows.size;
    if (!count) return;
    const body = document.querySelector("#view .list-body");
    const perPage = Math.max(1, Math.floor(body.clientHeight / ROW_HEIGHT) - 1);
    let next = 0;
    const at = result.cursor || 0;
    switch (event.key) {
      case "ArrowDown": next = Math.min(count, at + 1); break;
      case "ArrowUp": next = Math.max(1, at - 1); break;
      case "Home": next = 1; break;
      case "End": next = count; break;
      case "PageDown": next = Math.min(count, at + perPage); break;
      case "PageUp": next = Math.max(1, at - perPage); break;
      case "Enter":
        event.preventDefault();
        if (event.altKey) return runVerb("properties");
        if (result.selected.size) activateRows([...result.selected].sort((a, b) => a - b));
        return;
      case " ":
        event.preventDefault();
        if (at) choose(at, { ctrlKey: true });
        return;
      case "a":
        if ((event.ctrlKey || event.metaKey) && view.multiSelect) {
          event.preventDefault();
          result.selected = new Set();
          for (let p = 1; p <= count; p++) result.selected.add(p);
          drawRows();
          updateStatusSelection();
        }
        return;
      case "ContextMenu": {
        event.preventDefault();
        const rows = selectedRefs();
        const box = body.getBoundingClientRect();
        const y = box.top + (at ? (at - 1) * ROW_HEIGHT - body.scrollTop + ROW_HEIGHT : 0);
        openMenu(rows.length ? { path: result.path, rows } : { path: result.path }, box.left + 40, Math.min(y, box.bottom));
        return;
      }
      default: return;
    }
    event.preventDefault();
    const top = (next - 1) * ROW_HEIGHT;
    if (top < body.scrollTop) body.scrollTop = top;
    else if (top + ROW_HEIGHT > body.scrollTop + body.clientHeight) body.scrollTop = top + ROW_HEIGHT - body.clientHeight;
    if (event.shiftKey && view.multiSelect) {
      if (!result.anchor) result.anchor = at || next;
      choose(next, { shiftKey: true });
    } else if (event.ctrlKey && view.multiSelect) {
      result.cursor = next;
      drawRows();
    } else {
      choose(next, null);
    }
  }

  // ---------------------------------------------------------------- menus

  const GROUPS = [["top", ""], ["new", "New"], ["task", "All Tasks"], ["view", "View"]];
  let menuOpen = null;

  function closeMenu() {
    if (menuOpen) {
      const { node, restore } = menuOpen;
      menuOpen = null;
      node.remove();
      if (restore && restore.focus) restore.focus({ preventScroll: true });
    }
  }

  // The menu of a node (target {path}) or of rows ({path, rows}): the
  // snap-in's items by group, those that do not apply shown inactive, then
  // the standard verbs.
  async function openMenu(target, x, y) {
    closeMenu();
    const restore = document.activeElement;
    const reply = await call(Object.assign({ do: "menu" }, target));
    if (!reply.items) return;
    const menu = el("div", { class: "menu", role: "menu", tabindex: "-1" });
    const entries = [];
    const add = (text, enabled, checked, run, name) => {
      const item = el("div", { class: "menu-item" + (enabled ? "" : " inactive"), role: "menuitem",
        "aria-disabled": enabled ? null : "true", tabindex: "-1", "data-item": name || null },
      el("span", { class: "check", "aria-hidden": "true", text: checked ? "\u2713" : "" }),
      el("span", { text: caption(text) }));
      if (checked) item.setAttribute("aria-checked", "true");
      item.addEventListener("click", (event) => {
        event.stopPropagation();
        if (!enabled) return;
        closeMenu();
        run();
      });
      item.addEventListener("mouseenter", () => item.focus({ preventScroll: true }));
      entries.push(item);
      menu.append(item);
    };
    for (const [group, title] of GROUPS) {
      const items = reply.items.filter((i) => (i.group || "top") === group);
      if (!items.length) continue;
      if (menu.children.length) menu.append(el("div", { class: "menu-separator", role: "separator" }));
      if (title) menu.append(el("div", { class: "menu-group", text: title }));
      for (const item of items) {
        add(item.caption || item.name, item.enabled !== false, item.checked, async () => {
          await call(Object.assign({ do: "click", item: item.name }, target));
          await refreshAll();
        }, item.name);
      }
    }
    if (menu.children.length) menu.append(el("div", { class: "menu-separator", role: "separator" }));
    add("Refresh", true, false, () => runVerb("refresh", target), "verb-refresh");
    add("Delete", true, false, () => runVerb("delete", target), "verb-delete");
    add("Properties", true, false, () => runVerb("properties", target), "verb-properties");
    document.body.append(menu);
    const width = menu.offsetWidth;
    const height = menu.offsetHeight;
    menu.style.left = Math.max(0, Math.min(x, window.innerWidth - width - 4)) + "px";
    menu.style.top = Math.max(0, Math.min(y, window.innerHeight - height - 4)) + "px";
    menuOpen = { node: menu, restore };
    const first = entries.find((e) => !e.classList.contains("inactive")) || entries[0];
    if (first) first.focus();
    menu.addEventListener("keydown", (event) => {
      const at = entries.indexOf(document.activeElement);
      if (event.key === "ArrowDown" || event.key === "ArrowUp") {
        event.preventDefault();
        const step = event.key === "ArrowDown" ? 1 : -1;
        entries[(at + step + entries.length) % entries.length].focus();
      } else if (event.key === "Enter" || event.key === " ") {
        event.preventDefault();
        if (at >= 0) entries[at].click();
      } else if (event.key === "Escape" || event.key === "Tab") {
        event.preventDefault();
        closeMenu();
      }
    });
  }

  document.addEventListener("mousedown", (event) => {
    if (menuOpen && !menuOpen.node.contains(event.target)) closeMenu();
  });
  window.addEventListener("blur", closeMenu);
  window.addEventListener("resize", () => {
    closeMenu();
    for (const frame of $("windows").children) keepInView(frame);
    drawRows();
  });

  // ---------------------------------------------------------------- verbs and the toolbar

  function currentTarget() {
    const inList = result.view && result.view.kind === "list" && result.selected.size &&
      (document.activeElement && document.activeElement.closest && document.activeElement.closest("#view"));
    if (inList) return { path: result.path, rows: selectedRefs() };
    if (tree.selected) return { path: tree.selected };
    return null;
  }

  async function runVerb(verb, target) {
    target = target || currentTarget();
    if (!target) return;
    const reply = await call(Object.assign({ do: "verb", verb }, target));
    if (verb === "properties") return;
    if (verb === "delete" && !target.rows && reply.ok !== false && samePath(target.path, tree.selected)) {
      await loadTree();
      if (!nodeAt(target.path)) {
        await selectNode(target.path.slice(0, -1));
        return;
      }
    }
    await refreshAll();
  }

  // After anything that may have changed the console: the tree again, and
  // the selected node's view with the rows that were in view.
  async function refreshAll() {
    await loadTree();
    if (tree.selected && !nodeAt(tree.selected)) {
      let path = tree.selected.slice(0, -1);
      while (path.length && !nodeAt(path)) path = path.slice(0, -1);
      if (path.length) return selectNode(path);
    }
    if (!result.path) return;
    const body = document.querySelector("#view .list-body");
    const scroll = body ? body.scrollTop : 0;
    const generation = ++result.generation;
    const first = Math.max(1, Math.floor(scroll / ROW_HEIGHT) + 1);
    const reply = await call({ do: "select", path: result.path, first, count: pageSize() });
    if (generation !== result.generation || !reply.view) return;
    showView(reply.view, true);
    const again = document.querySelector("#view .list-body");
    if (again) {
      again.scrollTop = scroll;
      drawRows();
    }
  }

  $("cmdAction").addEventListener("click", () => {
    const target = currentTarget();
    if (!target) return;
    const box = $("cmdAction").getBoundingClientRect();
    openMenu(target, box.left, box.bottom + 2);
  });
  // The list keeps its selection while a toolbar button is clicked.
  for (const id of ["cmdAction", "cmdRefresh", "cmdProperties", "cmdDelete"]) {
    $(id).addEventListener("mousedown", (event) => event.preventDefault());
  }
  $("cmdRefresh").addEventListener("click", () => runVerb("refresh"));
  $("cmdProperties").addEventListener("click", () => runVerb("properties"));
  $("cmdDelete").addEventListener("click", () => runVerb("delete"));
  $("cmdHelp").addEventListener("click", () => openHelp(""));

  document.addEventListener("keydown", (event) => {
    if ($("modals").children.length) return;
    if (event.key === "F5") {
      event.preventDefault();
      runVerb("refresh");
    } else if (event.key === "F1") {
      event.preventDefault();
      openHelp("");
    } else if (event.key === "F10" && event.shiftKey) {
      event.preventDefault();
      $("cmdAction").click();
    } else if (event.key === "Delete" && event.target.closest && event.target.closest("#tree, #view .list")) {
      event.preventDefault();
      runVerb("delete");
    } else if (event.key === "Enter" && event.altKey && event.target.closest && event.target.closest("#tree")) {
      event.preventDefault();
      runVerb("properties");
    }
  });

  // The divider between the panes.
  $("divider").addEventListener("pointerdown", (event) => {
    const pane = $("treePane");
    $("divider").setPointerCapture(event.pointerId);
    const move = (e) => {
      pane.style.width = Math.max(140, Math.min(window.innerWidth - 240, e.clientX)) + "px";
    };
    const up = () => {
      $("divider").removeEventListener("pointermove", move);
      $("divider").removeEventListener("pointerup", up);
      drawRows();
    };
    $("divider").addEventListener("pointermove", move);
    $("divider").addEventListener("pointerup", up);
  });

  // ---------------------------------------------------------------- start

  async function start() {
    let response;
    try {
      response = await fetch("/api/session", { credentials: "same-origin", cache: "no-store" });
    } catch (e) {
      endSession("The console cannot be reached.");
      return;
    }
    if (!response.ok) {
      endSession("Open the address that zelvane-admin serve printed when it started: it holds the token " +
        "that lets this browser in (it is also kept in the file run/console-token of the installation).");
      return;
    }
    csrf = (await response.json()).csrf || "";
    await loadTree();
    if (tree.roots.length) {
      // The console opens with its top node open and shown.
      const path = [tree.roots[0].name];
      if (!tree.roots[0].expanded) await expand(path);
      await selectNode(path);
      focusTree(path);
    }
    document.body.classList.add("ready");
  }

  start().catch((e) => {
    if (!sessionEnded) notice("error", "The console failed: " + e.message);
  });

  // For the browser tests: what the page is doing, and the script errors it
  // met.
  const errors = [];
  window.addEventListener("error", (event) => errors.push(String(event.message)));
  window.addEventListener("unhandledrejection", (event) => {
    const reason = event.reason;
    if (!(reason instanceof Error && reason.message === "session ended"))
      errors.push(String(reason && reason.stack ? reason.stack : reason));
  });
  // request: a request run as the page's own would be, its sheet, forms
  // and prompts drawn (the reply once it has settled).
  window.zvConsole = { get busy() { return busyCount > 0; }, errors, clearNotices, request: call };
})();
