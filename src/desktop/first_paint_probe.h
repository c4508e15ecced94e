#pragma once

// Reports, once per document, when the shell's first screen was painted:
// the first contentful paint, once the mount element has content, with the
// performance marks the page set on its way there. Injected
// at document start by the test build when VK_FIRST_PAINT_LOG is set, and by
// the bare window of bench/startup_floor, so both are timed alike.
namespace vk::desktop {

inline constexpr const char* kFirstPaintProbe = R"JS((() => {
  const handler = window.webkit && window.webkit.messageHandlers && window.webkit.messageHandlers.vkFirstPaint;
  if (!handler) return;
  const look = () => {
    const fcp = performance.getEntriesByType('paint').find((e) => e.name === 'first-contentful-paint');
    if (fcp && document.querySelector('#app > *')) {
      const screen = document.querySelector('[data-test="agreement"]') ? 'agreement'
        : document.querySelector('[data-test="sidebar"]') ? 'layout'
        : document.querySelector('[data-test="start-failure"], [data-test="refused"]') ? 'failure' : 'other';
      handler.postMessage(JSON.stringify({
        first_paint_epoch_ms: performance.timeOrigin + fcp.startTime,
        navigation_epoch_ms: performance.timeOrigin,
        screen,
        // Where the page's part went: the shell's own marks of its stages,
        // in milliseconds from navigation.
        marks: performance.getEntriesByType('mark').map((m) => [m.name, Math.round(m.startTime)]),
      }));
    } else {
      setTimeout(look, 5);
    }
  };
  look();
})();)JS";

}  // namespace vk::desktop
