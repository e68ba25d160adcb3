// The page's pointer rules, apart from the DOM so node can test them: one pointer at a time (the
// first finger down drives it; other fingers are ignored until it lifts), a tap that wobbles less
// than dragThreshold pixels stays a tap, and a drag ends where the pointer lifted.
(function (root) {
  "use strict";

  function PointerFilter(dragThreshold) {
    this.dragThreshold = dragThreshold === undefined ? 6 : dragThreshold;
    this.id = null;
    this.dragging = false;
    this.pressX = 0;
    this.pressY = 0;
  }

  // Each returns the events for the game, in order: {kind: "down" | "move" | "up", x, y}.
  PointerFilter.prototype.down = function (id, x, y) {
    if (this.id !== null) return [];
    this.id = id;
    this.dragging = false;
    this.pressX = x;
    this.pressY = y;
    this.lastX = x;
    this.lastY = y;
    return [{ kind: "down", x: x, y: y }];
  };

  PointerFilter.prototype.move = function (id, x, y) {
    if (id !== this.id) return [];
    this.lastX = x;
    this.lastY = y;
    if (!this.dragging && Math.hypot(x - this.pressX, y - this.pressY) < this.dragThreshold) return [];
    this.dragging = true;
    return [{ kind: "move", x: x, y: y }];
  };

  PointerFilter.prototype.up = function (id, x, y) {
    if (id !== this.id) return [];
    var out = [];
    if (this.dragging) out.push({ kind: "move", x: x, y: y });
    out.push({ kind: "up", x: x, y: y });
    this.id = null;
    this.dragging = false;
    return out;
  };

  // The pointer went away without a release (a cancelled touch, the page hidden): the press ends
  // where it was, as a release there would.
  PointerFilter.prototype.cancel = function (id) {
    if (id !== this.id) return [];
    return this.up(id, this.lastX, this.lastY);
  };

  PointerFilter.prototype.pressed = function () { return this.id !== null; };

  if (typeof module === "object" && module.exports) module.exports = { PointerFilter: PointerFilter };
  else root.PointerFilter = PointerFilter;
})(this);
