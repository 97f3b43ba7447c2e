#include "platform/qt/QtControls.h"

#include <QApplication>
#include <QImage>
#include <QPainterPath>
#include <QSlider>
#include <QStyle>
#include <QStyleOption>

#include <algorithm>
#include <cmath>
#include <map>
#include <tuple>

#include "platform/appkit/TextMetrics.h"
#include "platform/graphics/Color.h"
#include "platform/qt/QtGraphicsContext.h"
#include "platform/qt/QtText.h"

namespace platform::qt {

namespace {

QStyle::State baseState(const ControlDrawing& c) {
    QStyle::State s = QStyle::State_None;
    if (c.enabled) s |= QStyle::State_Enabled;
    if (c.active) s |= QStyle::State_Active;
    if (c.focused) s |= QStyle::State_HasFocus;
    s |= c.pressed ? QStyle::State_Sunken : QStyle::State_Raised;
    return s;
}

QStyle::State checkState(ControlStateValue v) {
    switch (v) {
        case ControlStateValue::on: return QStyle::State_On;
        case ControlStateValue::mixed: return QStyle::State_NoChange;
        case ControlStateValue::off: return QStyle::State_Off;
    }
    return QStyle::State_Off;
}

template <class Option>
void fill(Option& option, const ControlDrawing& c, const QRect& rect) {
    option.rect = rect;
    option.state = baseState(c);
    option.palette = QApplication::palette();
    option.palette.setCurrentColorGroup(!c.enabled ? QPalette::Disabled : c.active ? QPalette::Active : QPalette::Inactive);
    option.fontMetrics = QFontMetrics(qFont(defaultTextFont()));
    option.direction = Qt::LeftToRight;
}

// How far a column's title stands from the column's left edge.
constexpr int headerTitleInset = 6;

void drawMagnifier(QPainter& p, const QRectF& rect, const QColor& colour) {
    const QPointF centre(rect.left() + 11, rect.center().y() - 1);
    QPen pen(colour, 1.5);
    pen.setCapStyle(Qt::RoundCap);
    p.setPen(pen);
    p.setBrush(Qt::NoBrush);
    p.drawEllipse(centre, 4.5, 4.5);
    p.drawLine(centre + QPointF(3.3, 3.3), centre + QPointF(6.5, 6.5));
}

void drawScroller(QPainter& p, const ControlDrawing& c, const QRectF& rect, const AppearanceName& appearance) {
    const Rect knob = scrollerKnobRect(c, Rect(rect.x(), rect.y(), rect.width(), rect.height()));
    const QRectF shape(knob.minX(), knob.minY(), knob.width(), knob.height());
    const QColor colour = appearance::isDark(appearance) ? QColor(255, 255, 255, 110) : QColor(0, 0, 0, 110);
    const double radius = std::min(shape.width(), shape.height()) / 2;
    p.setPen(Qt::NoPen);
    p.setBrush(colour);
    p.drawRoundedRect(shape, radius, radius);
}

void drawFocusRing(QPainter& p, const QRectF& rect, const AppearanceName& appearance) {
    QColor colour = qColor(Color::named("System", "controlAccentColor"), appearance);
    colour.setAlphaF(0.6f);
    QPen pen(colour, 2.5);
    p.setPen(pen);
    p.setBrush(Qt::NoBrush);
    p.drawRoundedRect(rect.adjusted(-1.5, -1.5, 1.5, 1.5), 3.5, 3.5);
}

// Whether what the style draws for `element` stands out from the window
// around it, asked of the style's drawing itself (at `size`, whatever the
// option's rect), once per style, colours, element, state and size. Fusion,
// the style Qt falls back on, draws frames in the window colour darkened: in
// a dark palette that is the colour of the field inside, and neither an
// empty check box nor a text field shows where it lies.
template <class Option>
bool drawingShows(QStyle& style, QStyle::PrimitiveElement element, Option option, QSize size) {
    const QColor window = option.palette.color(QPalette::Window);
    using Key = std::tuple<const QStyle*, QString, QRgb, QRgb, QRgb, int, int, int, int>;
    static std::map<Key, bool> known;
    const Key key{&style,
                  style.name(),
                  window.rgba(),
                  option.palette.color(QPalette::Base).rgba(),
                  option.palette.color(QPalette::WindowText).rgba(),
                  int(element),
                  int(option.state),
                  size.width(),
                  size.height()};
    if (const auto it = known.find(key); it != known.end()) return it->second;
    option.rect = QRect(QPoint(0, 0), size);
    QImage drawn(size, QImage::Format_ARGB32_Premultiplied);
    drawn.fill(window);
    {
        QPainter painter(&drawn);
        style.drawPrimitive(element, &option, &painter);
    }
    double most = 0;
    for (int y = 0; y < drawn.height(); ++y)
        for (int x = 0; x < drawn.width(); ++x)
            most = std::max(most, std::abs(lightnessOver(drawn.pixelColor(x, y), window) - window.lightnessF()));
    const bool shows = most >= visibleLightnessGap;
    if (known.size() > 64) known.clear();
    known.emplace(key, shows);
    return shows;
}

// The faint frame that marks a control of a dark palette whose style's own
// frame nobody sees: the text colour, mostly clear.
QPen faintFrame(const QPalette& palette) {
    QColor colour = palette.color(QPalette::WindowText);
    colour.setAlphaF(0.4f);
    return QPen(colour, 1);
}


// A text or search field of a dark palette whose style draws no edge anyone
// sees (its frame and its inside both about the window's colour) gets the
// same faint frame around it. A focused field keeps the style's own mark of
// the focus, which shows.
void outlineFieldIfUnseen(QPainter& p, QStyle& style, const QStyleOptionFrame& option) {
    if (option.palette.color(QPalette::Window).lightness() >= 128 || option.rect.isEmpty()) return;
    // Any field's edge looks as a small one's does.
    if (drawingShows(style, QStyle::PE_PanelLineEdit, option, QSize(40, 22))) return;
    p.save();
    p.setRenderHint(QPainter::Antialiasing, true);
    p.setPen(faintFrame(option.palette));
    p.setBrush(Qt::NoBrush);
    p.drawRoundedRect(QRectF(option.rect).adjusted(0.5, 0.5, -0.5, -0.5), 2, 2);
    p.restore();
}

// The chosen segment filled with the selection colour inside the style's
// frame. The style marks it as a pressed button, which in a dark palette
// differs from the others by a few grey levels: a tab bar then did not show
// which pane it shows.
void markSelectedSegment(QPainter& p, const QStyleOptionButton& option) {
    p.save();
    p.setRenderHint(QPainter::Antialiasing, true);
    p.setPen(Qt::NoPen);
    p.setBrush(option.palette.color(QPalette::Highlight));
    p.drawRoundedRect(QRectF(option.rect).adjusted(1, 1, -1, -1), 2, 2);
    p.restore();
}

}  // namespace

void outlineIndicatorIfUnseen(QPainter& p, QStyle& style, const QStyleOptionButton& option, bool radio) {
    if (option.palette.color(QPalette::Window).lightness() >= 128) return;
    const QRect indicator =
        style.subElementRect(radio ? QStyle::SE_RadioButtonIndicator : QStyle::SE_CheckBoxIndicator, &option);
    if (indicator.isEmpty()) return;
    QStyleOptionButton empty = option;
    empty.state =
        (option.state & ~(QStyle::State_On | QStyle::State_NoChange | QStyle::State_Sunken)) | QStyle::State_Off;
    if (drawingShows(style, radio ? QStyle::PE_IndicatorRadioButton : QStyle::PE_IndicatorCheckBox, empty,
                     indicator.size()))
        return;
    p.save();
    p.setRenderHint(QPainter::Antialiasing, radio);
    p.setPen(faintFrame(option.palette));
    p.setBrush(Qt::NoBrush);
    const QRectF frame = QRectF(indicator).adjusted(0.5, 0.5, -0.5, -0.5);
    if (radio) p.drawEllipse(frame);
    else p.drawRect(frame);
    p.restore();
}

void drawStandardControl(QPainter& p, const ControlDrawing& c, const QRectF& rectF, const AppearanceName& appearance) {
    QStyle* style = QApplication::style();
    if (!style) return;
    const QRect rect = rectF.toAlignedRect();
    p.save();
    p.setFont(qFont(c.font.value_or(defaultTextFont())));
    switch (c.kind) {
        case ControlKind::pushButton: {
            QStyleOptionButton o;
            fill(o, c, rect);
            o.text = toQString(c.title);
            if (c.isDefault) o.features |= QStyleOptionButton::DefaultButton;
            if (!c.bordered) o.features |= QStyleOptionButton::Flat;
            style->drawControl(QStyle::CE_PushButton, &o, &p);
            break;
        }
        case ControlKind::checkBox:
        case ControlKind::radioButton: {
            QStyleOptionButton o;
            fill(o, c, rect);
            o.state |= checkState(c.state);
            o.text = toQString(c.title);
            style->drawControl(c.kind == ControlKind::checkBox ? QStyle::CE_CheckBox : QStyle::CE_RadioButton, &o, &p);
            outlineIndicatorIfUnseen(p, *style, o, c.kind == ControlKind::radioButton);
            break;
        }
        case ControlKind::slider: {
            QStyleOptionSlider o;
            fill(o, c, rect);
            o.state &= ~QStyle::State_Sunken;
            o.orientation = c.vertical ? Qt::Vertical : Qt::Horizontal;
            o.minimum = 0;
            o.maximum = 1000;
            const double span = c.maxValue - c.minValue;
            const int position = span != 0 ? int(std::lround((c.value - c.minValue) / span * 1000)) : 0;
            o.sliderPosition = o.sliderValue = std::clamp(position, 0, 1000);
            o.upsideDown = c.vertical;
            o.subControls = QStyle::SC_SliderGroove | QStyle::SC_SliderHandle;
            if (c.numberOfTickMarks > 1) {
                o.subControls |= QStyle::SC_SliderTickmarks;
                o.tickPosition = QSlider::TicksBelow;
                o.tickInterval = int(1000 / (c.numberOfTickMarks - 1));
            }
            if (c.pressed) {
                o.activeSubControls = QStyle::SC_SliderHandle;
                o.state |= QStyle::State_Sunken;
            }
            style->drawComplexControl(QStyle::CC_Slider, &o, &p);
            break;
        }
        case ControlKind::textFieldBezel:
        case ControlKind::searchFieldBezel: {
            QStyleOptionFrame o;
            fill(o, c, rect);
            o.state &= ~QStyle::State_Raised;
            o.state |= QStyle::State_Sunken;
            o.lineWidth = style->pixelMetric(QStyle::PM_DefaultFrameWidth, &o);
            o.midLineWidth = 0;
            style->drawPrimitive(QStyle::PE_PanelLineEdit, &o, &p);
            outlineFieldIfUnseen(p, *style, o);
            if (c.kind == ControlKind::searchFieldBezel)
                drawMagnifier(p, rectF, o.palette.color(QPalette::PlaceholderText));
            break;
        }
        case ControlKind::popUpButton: {
            QStyleOptionComboBox o;
            fill(o, c, rect);
            o.currentText = toQString(c.title);
            o.editable = false;
            o.frame = c.bordered;
            o.subControls = QStyle::SC_All;
            style->drawComplexControl(QStyle::CC_ComboBox, &o, &p);
            style->drawControl(QStyle::CE_ComboBoxLabel, &o, &p);
            break;
        }
        case ControlKind::segmentedControl: {
            double x = rectF.left();
            for (std::size_t i = 0; i < c.segmentLabels.size(); ++i) {
                const double w = i < c.segmentWidths.size() ? c.segmentWidths[i] : rectF.width() / double(c.segmentLabels.size());
                const bool selected = i < c.segmentSelected.size() && c.segmentSelected[i];
                // A segment that cannot be pressed looks so, as a disabled
                // button does: a "−" with nothing to remove seemed to work.
                const bool enabled = c.enabled && (i >= c.segmentEnabled.size() || c.segmentEnabled[i]);
                QStyleOptionButton o;
                fill(o, c, QRectF(x, rectF.top(), w + (i + 1 < c.segmentLabels.size() ? 1 : 0), rectF.height()).toAlignedRect());
                if (!enabled) {
                    o.state &= ~QStyle::State_Enabled;
                    o.palette.setCurrentColorGroup(QPalette::Disabled);
                }
                if (selected) {
                    o.state |= QStyle::State_On | QStyle::State_Sunken;
                    o.state &= ~QStyle::State_Raised;
                }
                style->drawPrimitive(QStyle::PE_PanelButtonCommand, &o, &p);
                if (selected) markSelectedSegment(p, o);
                style->drawItemText(&p, o.rect, Qt::AlignCenter, o.palette, enabled, toQString(c.segmentLabels[i]),
                                    selected ? QPalette::HighlightedText : QPalette::ButtonText);
                x += w;
            }
            break;
        }
        case ControlKind::scroller: drawScroller(p, c, rectF, appearance); break;
        case ControlKind::tableHeader: {
            double x = rectF.left();
            const std::size_t n = c.sectionTitles.size();
            for (std::size_t i = 0; i < n; ++i) {
                const double w = i < c.sectionWidths.size() ? c.sectionWidths[i] : 100;
                QStyleOptionHeader o;
                fill(o, c, QRectF(x, rectF.top(), w, rectF.height()).toAlignedRect());
                o.text = toQString(c.sectionTitles[i]);
                o.section = int(i);
                // The style keeps the sort arrow's room beside the title only
                // in a header it knows is horizontal; otherwise it takes the
                // room from the height, and a sorted column lost its title.
                o.state |= QStyle::State_Horizontal;
                o.orientation = Qt::Horizontal;
                o.position = n == 1 ? QStyleOptionHeader::OnlyOneSection
                             : i == 0 ? QStyleOptionHeader::Beginning
                             : i + 1 == n ? QStyleOptionHeader::End
                                          : QStyleOptionHeader::Middle;
                if (long(i) == c.sortedSection)
                    o.sortIndicator = c.sortAscending ? QStyleOptionHeader::SortDown : QStyleOptionHeader::SortUp;
                // The section's parts one by one: the style's whole header
                // replaces the painter's clip with the section, so columns
                // wider than the header view were painted past it, over the
                // views beside it.
                p.save();
                p.setClipRect(o.rect, Qt::IntersectClip);
                style->drawControl(QStyle::CE_HeaderSection, &o, &p);
                QStyleOptionHeader part = o;
                part.rect = style->subElementRect(QStyle::SE_HeaderLabel, &o);
                // The title starts a few points in, over the text of the
                // cells below; Fusion's own margin of 2 put it against the
                // column's left edge.
                part.rect.setLeft(std::max(part.rect.left(), o.rect.left() + headerTitleInset));
                if (part.rect.isValid()) style->drawControl(QStyle::CE_HeaderLabel, &part, &p);
                if (o.sortIndicator != QStyleOptionHeader::None) {
                    part.rect = style->subElementRect(QStyle::SE_HeaderArrow, &o);
                    style->drawPrimitive(QStyle::PE_IndicatorHeaderArrow, &part, &p);
                }
                p.restore();
                x += w;
            }
            if (x < rectF.right()) {
                QStyleOption o;
                fill(o, c, QRectF(x, rectF.top(), rectF.right() - x, rectF.height()).toAlignedRect());
                style->drawControl(QStyle::CE_HeaderEmptyArea, &o, &p);
            }
            break;
        }
        case ControlKind::disclosureTriangle: {
            QStyleOption o;
            fill(o, c, rect);
            o.state |= QStyle::State_Children | QStyle::State_Item;
            if (c.state == ControlStateValue::on) o.state |= QStyle::State_Open;
            style->drawPrimitive(QStyle::PE_IndicatorBranch, &o, &p);
            break;
        }
        case ControlKind::focusRing: drawFocusRing(p, rectF, appearance); break;
    }
    p.restore();
}

std::optional<int> firstInkColumn(const QImage& picture) {
    for (int x = 0; x < picture.width(); ++x)
        for (int y = 0; y < picture.height(); ++y)
            if (qGray(picture.pixel(x, y)) < 160) return x;
    return std::nullopt;
}

std::optional<int> popUpButtonTitleInk(const std::string& title, const Font& font, bool bordered, QSize size) {
    QStyle* style = QApplication::style();
    if (!style || title.empty() || size.isEmpty()) return std::nullopt;
    QStyleOptionComboBox o;
    ControlDrawing c;
    c.kind = ControlKind::popUpButton;
    fill(o, c, QRect(QPoint(0, 0), size));
    for (const auto role : {QPalette::ButtonText, QPalette::Text, QPalette::WindowText}) o.palette.setColor(role, Qt::black);
    o.currentText = toQString(title);
    o.editable = false;
    o.frame = bordered;
    o.subControls = QStyle::SC_All;
    // The label alone: the frame and the arrow are ink too.
    QImage drawn(size, QImage::Format_RGB32);
    drawn.fill(Qt::white);
    {
        QPainter painter(&drawn);
        painter.setFont(qFont(font));
        style->drawControl(QStyle::CE_ComboBoxLabel, &o, &painter);
    }
    return firstInkColumn(drawn);
}

}  // namespace platform::qt
