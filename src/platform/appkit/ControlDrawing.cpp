/*
 * Describes a control's drawing state as text and works out where a scroller's knob lies. The
 * description begins with the kind's name and then appends, in a fixed order, mostly the flags
 * that differ from a new ControlDrawing, so equal states give equal text. The knob's rectangle
 * comes from the same value and proportion that the description prints for a scroller.
 */
#include "platform/appkit/ControlDrawing.h"

#include <algorithm>

#include "platform/appkit/BezierPath.h"

namespace platform {

const char* controlKindName(ControlKind kind) {
    switch (kind) {
        case ControlKind::pushButton: return "pushButton";
        case ControlKind::checkBox: return "checkBox";
        case ControlKind::radioButton: return "radioButton";
        case ControlKind::slider: return "slider";
        case ControlKind::textFieldBezel: return "textFieldBezel";
        case ControlKind::searchFieldBezel: return "searchFieldBezel";
        case ControlKind::popUpButton: return "popUpButton";
        case ControlKind::segmentedControl: return "segmentedControl";
        case ControlKind::scroller: return "scroller";
        case ControlKind::tableHeader: return "tableHeader";
        case ControlKind::disclosureTriangle: return "disclosureTriangle";
        case ControlKind::focusRing: return "focusRing";
    }
    // Reached only by a value outside the enumerators; the switch has no default label, so a
    // compiler can warn about a kind without a case.
    return "control";
}

std::string ControlDrawing::description() const {
    std::string s = controlKindName(kind);
    if (!title.empty()) s += " \"" + title + "\"";
    if (!enabled) s += " disabled";
    if (pressed) s += " pressed";
    if (focused) s += " focused";
    if (isDefault) s += " default";
    if (!active) s += " inactive";
    if (state == ControlStateValue::on) s += " on";
    if (state == ControlStateValue::mixed) s += " mixed";
    if (!bordered) s += " borderless";
    if (kind == ControlKind::slider)
        s += " " + formatNumber(value) + " of " + formatNumber(minValue) + "..." + formatNumber(maxValue);
    if (kind == ControlKind::scroller) s += " at " + formatNumber(value) + " showing " + formatNumber(knobProportion);
    if (vertical) s += " vertical";
    // The selected and enabled lists may be shorter than the labels: a missing entry counts as
    // unselected and enabled. Labels A and B with selected {true, false} and enabled {true, false}
    // give " [A*, B disabled]"; no labels give no brackets.
    for (std::size_t i = 0; i < segmentLabels.size(); ++i) {
        s += i ? ", " : " [";
        s += segmentLabels[i];
        if (i < segmentSelected.size() && segmentSelected[i]) s += "*";
        if (i < segmentEnabled.size() && !segmentEnabled[i]) s += " disabled";
        if (i + 1 == segmentLabels.size()) s += "]";
    }
    for (std::size_t i = 0; i < sectionTitles.size(); ++i) {
        s += i ? ", " : " [";
        s += sectionTitles[i];
        // The cast keeps the comparison signed, so the default of -1 matches no section.
        if (long(i) == sortedSection) s += sortAscending ? " ^" : " v";
        if (i + 1 == sectionTitles.size()) s += "]";
    }
    return s;
}

Rect scrollerKnobRect(const ControlDrawing& scroller, const Rect& frame) {
    const Rect track = frame.insetBy(2, 2);
    // The knob is measured along the scroller's direction. With a length of 200 and a proportion
    // of 0.05, 10 is raised to 20; a track shorter than 20 is filled whole, which also keeps
    // clamp's lower bound from passing its upper one.
    const double length = scroller.vertical ? track.height() : track.width();
    // Short enough to grab, however long the document.
    const double knob = std::clamp(scroller.knobProportion * length, std::min(20.0, length), length);
    // The knob travels only the length it leaves free: 200 less a knob of 20, at value 0.5, puts
    // it 90 along. Clamping the value keeps it inside the track.
    const double at = std::clamp(scroller.value, 0.0, 1.0) * (length - knob);
    return scroller.vertical ? Rect(track.minX() + 1, track.minY() + at, track.width() - 2, knob)
                             : Rect(track.minX() + at, track.minY() + 1, knob, track.height() - 2);
}

}  // namespace platform
