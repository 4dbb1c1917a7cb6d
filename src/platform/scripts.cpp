// The scripts the framework puts into the page's top frame at document start.
#include "platform/runtime.h"

namespace vellora::platform {

namespace {

// window.__VELLORA__: invoke(name, args), listen(event, handler) and onCloseRequested(fn).
// The key travels with every call; the core refuses calls without it. Before the window
// closes the core calls __VELLORA_CLOSE__, which runs every close handler and settles
// once they all have (the core waits kCloseWaitMs at most, longer while a question is
// open); it answers false when a handler answered false, and the window stays.
constexpr const char* kBridge = R"JS((function () {
  "use strict";
  if (window.__VELLORA__) return;
  const KEY = "@KEY@";
  const handler = window.webkit.messageHandlers.vellora;
  const post = handler.postMessage.bind(handler);
  const handlers = new Map();
  let nextId = 1;

  function invoke(cmd, args) {
    let text;
    try {
      text = JSON.stringify(args === undefined ? {} : args);
    } catch (e) {
      return Promise.reject(String(e && e.message ? e.message : e));
    }
    return post({ key: KEY, cmd: String(cmd), args: text === undefined ? "{}" : text }).then(
      (answer) => {
        const r = JSON.parse(answer);
        if (r.ok) return r.value;
        throw r.error;
      },
      (e) => {
        throw e && e.message ? e.message : String(e);
      },
    );
  }

  function listen(event, fn) {
    const name = String(event);
    const id = nextId++;
    let forEvent = handlers.get(name);
    if (!forEvent) handlers.set(name, (forEvent = new Map()));
    forEvent.set(id, fn);
    return invoke("plugin:event|listen", { event: name, handler: id }).then(
      () => () => {
        forEvent.delete(id);
        return invoke("plugin:event|unlisten", { event: name, eventId: id }).catch(() => {});
      },
      (e) => {
        forEvent.delete(id);
        throw e;
      },
    );
  }

  function deliver(event, payload) {
    const forEvent = handlers.get(event);
    if (!forEvent) return 0;
    const fns = Array.from(forEvent.values());
    for (const fn of fns) {
      try {
        fn(payload);
      } catch (e) {
        console.error(e);
      }
    }
    return fns.length;
  }

  const closeHandlers = new Set();
  function onCloseRequested(fn) {
    closeHandlers.add(fn);
    return () => closeHandlers.delete(fn);
  }
  // Held until it settles: a handler's promise that nothing else holds would be
  // collected, and the core would hear "no longer reachable" and close at once.
  let settling = null;
  function closing() {
    if (settling) return settling;
    const runs = Array.from(closeHandlers, (fn) => Promise.resolve().then(fn));
    settling = Promise.allSettled(runs).then((done) => {
      settling = null;
      return done.some((r) => r.status === "fulfilled" && r.value === false) ? false : runs.length;
    });
    return settling;
  }

  Object.defineProperty(window, "__VELLORA__", {
    value: Object.freeze({ invoke, listen, onCloseRequested }),
    writable: false,
    configurable: false,
  });
  Object.defineProperty(window, "__VELLORA_EVENT__", { value: deliver, writable: false, configurable: false });
  Object.defineProperty(window, "__VELLORA_CLOSE__", { value: closing, writable: false, configurable: false });

  // Native dialogs in place of the page's own: alert returns at once, confirm answers
  // with a promise of the choice.
  window.alert = function (message) {
    invoke("plugin:dialog|message", { message: String(message === undefined ? "" : message) }).catch(() => {});
  };
  window.confirm = function (message) {
    return invoke("plugin:dialog|confirm", { message: String(message === undefined ? "" : message) });
  };
})();
)JS";

// Clicks on links that open in a new window (or with Ctrl/Shift held) to an allowed
// scheme go to the system's handler instead of the web view.
constexpr const char* kOpenerClicks = R"JS((function () {
  "use strict";
  const SCHEMES = ["http:", "https:", "mailto:", "tel:"];
  window.addEventListener("click", function (e) {
    if (e.defaultPrevented || e.button !== 0 || e.metaKey || e.altKey) return;
    const link = e.composedPath().find((el) => el && el.localName === "a" && el.href !== undefined);
    if (!link) return;
    const href = typeof link.href === "string" ? link.href : link.href && link.href.baseVal;
    const target = typeof link.target === "string" ? link.target : link.target && link.target.baseVal;
    if (!href) return;
    if (target !== "_blank" && !e.ctrlKey && !e.shiftKey) return;
    let url;
    try {
      url = new URL(href, document.baseURI);
    } catch (_) {
      return;
    }
    if (!SCHEMES.includes(url.protocol)) return;
    e.preventDefault();
    window.__VELLORA__.invoke("plugin:opener|open_url", { url: url.href }).catch((err) => console.error(err));
  });
})();
)JS";

}  // namespace

std::string bridge_script(const std::string& invoke_key) {
  std::string s = kBridge;
  s.replace(s.find("@KEY@"), 5, invoke_key);
  return s;
}

std::string opener_click_script() {
  return kOpenerClicks;
}

}  // namespace vellora::platform
