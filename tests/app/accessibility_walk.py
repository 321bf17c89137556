#!/usr/bin/python3
"""Walk tessel's window over the accessibility bus and check control names.

A screen reader knows a control only by what the bus says about it, so this
reads the live tree rather than the source.  It selects each tab the way a
screen reader would (the page tab's Press action), lists every focusable
object on that page, one line each, then checks that:
  - every control has a name;
  - no combo box is named after the choice it shows (the name must say what
    is being chosen; the shown choice is its value), and a closed one tells
    its choice;
  - no two controls on the same tab share a name;
  - no control is named like a group box title.
Exit 0 when all is well, 1 when a problem was found, 2 when tessel could not
be looked at.  Usage: accessibility_walk.py [app-name] [seconds-to-wait]
"""
import sys
import time

import pyatspi

APP = sys.argv[1] if len(sys.argv) > 1 else "tessel"
WAIT = float(sys.argv[2]) if len(sys.argv) > 2 else 20.0
TEXT_ROLES = (pyatspi.ROLE_TEXT, pyatspi.ROLE_ENTRY, pyatspi.ROLE_SPIN_BUTTON,
              pyatspi.ROLE_PASSWORD_TEXT)


def wait_for(what, seconds):
    """Poll what() until it returns something true; give up after seconds."""
    deadline = time.monotonic() + seconds
    while True:
        try:
            found = what()
        except Exception:  # objects can come and go while the window is built
            found = None
        if found or time.monotonic() > deadline:
            return found
        time.sleep(0.1)


def children(obj):
    return [c for c in obj if c is not None]


def descendants(obj, skip=None, depth=0):
    for c in children(obj):
        if c == skip:
            continue
        yield c
        if depth < 40:  # a bound, in case the tree ever loops
            yield from descendants(c, skip, depth + 1)


def has(obj, state):
    return obj.getState().contains(state)


def action(obj, *names):
    """Do the first of the named actions that obj offers; False if none."""
    try:
        act = obj.queryAction()
    except NotImplementedError:
        return False
    offered = [act.getName(i).lower() for i in range(act.nActions)]
    for name in names:
        if name in offered:
            return act.doAction(offered.index(name))
    return False


def text_of(obj):
    try:
        return obj.queryText().getText(0, -1)
    except NotImplementedError:
        return ""


def combo_value(combo):
    """The choice a combo box shows, as the bus tells it, and how it was read."""
    parts = children(combo)
    for part in parts:  # an editable combo shows the text of its line edit
        if part.getRole() == pyatspi.ROLE_TEXT:
            return text_of(part), "its text"
    lists = [p for p in parts if p.getRole() == pyatspi.ROLE_LIST]
    selected = lambda: [i.name for l in lists for i in children(l)
                        if has(i, pyatspi.STATE_SELECTED)]
    if selected():
        return selected()[0], "selected item"
    # Qt marks the current choice only once the list has been opened: open
    # it, read it, close it again.
    if lists and has(combo, pyatspi.STATE_SHOWING) and action(combo, "showmenu"):
        value = wait_for(selected, 3)
        action(combo, "showmenu")
        wait_for(lambda: not has(lists[0], pyatspi.STATE_SHOWING), 3)
        if value:
            return value[0], "selected once opened"
    return "", "none on the bus"


def controls(tab, root, skip=None):
    """One record per focusable object under root."""
    rows = []
    for obj in descendants(root, skip):
        # A combo's list items are its choices, not controls of their own.
        if not has(obj, pyatspi.STATE_FOCUSABLE) or obj.getRole() == pyatspi.ROLE_LIST_ITEM:
            continue
        r = {"tab": tab, "obj": obj, "role": obj.getRoleName(), "name": obj.name.strip(),
             "desc": obj.description, "value": None, "how": "",
             "flags": [f for f, s in (("hidden", pyatspi.STATE_VISIBLE),
                                      ("disabled", pyatspi.STATE_SENSITIVE))
                       if not has(obj, s)]}
        parent = obj.parent
        r["inside"] = parent.name if parent and parent.getRole() == pyatspi.ROLE_COMBO_BOX else None
        if obj.getRole() == pyatspi.ROLE_COMBO_BOX:
            r["value"], r["how"] = combo_value(obj)
            r["choices"] = [i.name.strip().lower() for l in children(obj)
                            for i in children(l) if i.getRole() == pyatspi.ROLE_LIST_ITEM]
        elif obj.getRole() in TEXT_ROLES:
            r["value"] = text_of(obj)
        rows.append(r)
    return rows


def check(rows, groups):
    problems, seen = [], {}
    for r in rows:
        what = "%s: %s %r" % (r["tab"], r["role"], r["name"])
        if r["inside"] is not None:
            what = "%s: %s inside combo box %r" % (r["tab"], r["role"], r["inside"])
        if not r["name"]:
            problems.append(what + " has no name")
            continue
        name = r["name"].lower()
        # Qt names the tab bar after the current tab: that is how a screen
        # reader hears which tab is current (the tabs carry no selected
        # state), so it may repeat a tab's name.  A combo's own field may
        # repeat the combo's name.
        if r["obj"].getRole() != pyatspi.ROLE_PAGE_TAB_LIST and \
                name != (r["inside"] or "").strip().lower():
            seen.setdefault((r["tab"], name), []).append(r)
        if r["obj"].getRole() == pyatspi.ROLE_COMBO_BOX:
            if r["value"] and name == r["value"].strip().lower():
                problems.append(what + " is named after the choice it shows")
            elif name in r["choices"]:
                problems.append(what + " is named like one of its choices")
        if name in groups:
            problems.append(what + " has the name of a group box")
    for (tab, _), same in seen.items():
        if len(same) > 1:
            problems.append("%s: %d controls named %r (%s)" % (
                tab, len(same), same[0]["name"], ", ".join(s["role"] for s in same)))
    return problems


def main():
    app = wait_for(lambda: next((a for a in pyatspi.Registry.getDesktop(0)
                                 if a is not None and a.name == APP), None), WAIT)
    tab_list = app and wait_for(lambda: next(o for o in descendants(app)
                                             if o.getRole() == pyatspi.ROLE_PAGE_TAB_LIST), WAIT)
    if not tab_list:
        print("accessibility: no %r window with tabs on the bus" % APP)
        return 2
    tabs = [t for t in children(tab_list) if t.getRole() == pyatspi.ROLE_PAGE_TAB]
    # The pages are the children of the stack beside the tab bar, in tab order.
    stack = next((c for c in children(tab_list.parent)
                  if c.getRole() == pyatspi.ROLE_LAYERED_PANE), None)
    pages = children(stack) if stack else []
    if not tabs or len(pages) != len(tabs):
        print("accessibility: %d tabs but %d pages on the bus" % (len(tabs), len(pages)))
        return 2
    groups = {o.name.strip().lower() for o in descendants(app) if o.name.strip()
              and o.getRole() in (pyatspi.ROLE_PANEL, pyatspi.ROLE_GROUPING)}

    rows, problems = [], []
    for tab, page in zip(tabs, pages):
        if not (action(tab, "press", "click", "switch")
                and wait_for(lambda: has(page, pyatspi.STATE_SHOWING), 5)):
            problems.append("tab %r: its page did not show when selected" % tab.name)
        rows += controls(tab.name, page)
    # Back to the first tab, then the objects outside the pages (tab widget,
    # tab bar, tabs), read as a user who just opened the window finds them.
    action(tabs[0], "press", "click", "switch")
    wait_for(lambda: has(pages[0], pyatspi.STATE_SHOWING), 5)
    rows = controls("(tab bar)", app, skip=stack) + rows

    for r in rows:
        value = "" if r["value"] is None else "value=%r%s  " % (
            r["value"], " (%s)" % r["how"] if r["how"] else "")
        print("%-11s | %-16s | %-42r | %s%s%s" % (
            r["tab"], r["role"], r["name"], value,
            "desc=%r" % r["desc"] if r["desc"] else "",
            "  [%s]" % ",".join(r["flags"]) if r["flags"] else ""))
    print("group boxes: " + ", ".join(sorted(groups)))
    for r in rows:
        # A screen reader reads a closed box's choice where the bus tells it.
        if r["how"] in ("selected once opened", "none on the bus"):
            problems.append("%s: combo box %r tells its choice (%r) only once its list is"
                            " open, if at all" % (r["tab"], r["name"], r["value"]))
    problems += check(rows, groups)
    for p in problems:
        print("PROBLEM: " + p)
    print("accessibility: %d controls on %d tabs, %d problems" % (
        len(rows), len(tabs), len(problems)))
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main())
