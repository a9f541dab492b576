// Reading the widgets, layers and windows of a skin description: what each
// element keeps, which faults fail it and which are dropped, and the error
// texts that reach the skin error dialog.
#include <gtest/gtest.h>

#include "SkinTestSupport.h"
#include "TestSkin.h"
#include "players/skin/Animation.h"
#include "players/skin/Area.h"
#include "players/skin/Button.h"
#include "players/skin/Color.h"
#include "players/skin/Label.h"
#include "players/skin/Layer.h"
#include "players/skin/Picture.h"
#include "players/skin/PlaybackArea.h"
#include "players/skin/Point.h"
#include "players/skin/ResizePolicy.h"
#include "players/skin/ScrollBar.h"
#include "players/skin/Sequence.h"
#include "players/skin/SkinActionCode.h"
#include "players/skin/UIWindow.h"

using skin_test::DescriptionReader;
using skin_test::lines;

namespace {

std::string lastError(const DescriptionReader& d) {
    // The list is copied into a local, so the returned text does not depend on what the reader
    // does later. An empty list gives an empty string instead of calling back() on nothing, so a
    // test that expects a message fails on the comparison.
    const auto errors = d.reader.getErrors();
    return errors.empty() ? std::string() : errors.back();
}

// An area element under the given tag.
std::string area(const std::string& tag, int x, int y, int dx, int dy, const std::string& bitmap) {
    // Each element spans seven lines: the opening tag, four numbers, the bitmap and the closing
    // tag. The line numbers in expected errors count on this, so adding or removing a line here
    // shifts them, for instance the 31 in the layer test.
    return lines({"<" + tag + ">", "<x>" + std::to_string(x) + "</x>", "<y>" + std::to_string(y) + "</y>",
                  "<dx>" + std::to_string(dx) + "</dx>", "<dy>" + std::to_string(dy) + "</dy>",
                  "<bitmap>" + bitmap + "</bitmap>", "</" + tag + ">"});
}

TEST(WidgetProperties, FieldsZonesAndFaults) {
    // The x element comes twice, 5 and then 7, to show that a repeated field overwrites the
    // earlier one. The line starting with # sits between fields and must pass without an error.
    DescriptionReader all(lines({"<properties>", "<x>5</x>", "<y>-6</y>", "<dx>10</dx>", "<dy>11</dy>",
                                 "# a comment", "<name>PLAY_PAUSE</name>", "<cursor>hand</cursor>",
                                 "<resizeZone>RIGHT</resizeZone>", "<resizeAreaNumber>2</resizeAreaNumber>",
                                 "<x>7</x>", "</properties>"}));
    UIObject widget;
    ASSERT_TRUE(widget.parseProperties(&all.atFirstTag().reader));
    EXPECT_EQ(widget.getX(), 7);
    EXPECT_EQ(widget.getY(), -6);
    EXPECT_EQ(widget.getDx(), 10);
    EXPECT_EQ(widget.getDy(), 11);
    EXPECT_EQ(widget.getName(), "PLAY_PAUSE");
    EXPECT_EQ(widget.getCursor(), "hand");
    EXPECT_EQ(widget.getResizeZone(), ResizeZone::RIGHT);
    EXPECT_EQ(widget.getResizeAreaNumber(), 2);
    // Parsing stops with the reader still on the closing tag. The element around this one carries
    // on from there, so reading past it would swallow a line that belongs to the parent.
    EXPECT_EQ(all.reader.getTag(), "/properties");

    struct ZoneCase {
        const char* value;
        int32_t zone;
    };
    // Zone keywords match in upper case exactly. The last three rows expect 3 because that is the
    // value set before parsing, not because the text maps to it: a keyword that is not recognised
    // leaves the zone as it was.
    const ZoneCase zones[] = {{"TOP", 1}, {"LEFT", 2}, {"RIGHT", 3}, {"BOTTOM", 4}, {"CENTER", 5},
                              {"top", 3}, {"", 3},     {"MIDDLE", 3}};
    for (const ZoneCase& z : zones) {
        DescriptionReader d(lines({"<properties>", std::string("<resizeZone>") + z.value + "</resizeZone>",
                                   "<x></x>", "</properties>"}));
        UIObject w;
        // Starting values differ from the usual zero so that "left alone" and "reset" can be told
        // apart. The zone stays 3 for an unknown keyword, while the empty x element turns the 9
        // into 0.
        w.setResizeZone(3);
        w.setX(9);
        ASSERT_TRUE(w.parseProperties(&d.atFirstTag().reader)) << z.value;
        EXPECT_EQ(w.getResizeZone(), z.zone) << z.value;
        EXPECT_EQ(w.getX(), 0);
    }

    DescriptionReader empty("<properties>\n</properties>\n");
    UIObject fresh;
    EXPECT_TRUE(fresh.parseProperties(&empty.atFirstTag().reader));
    EXPECT_EQ(fresh.getDx(), 0);

    // The second opening tag stands where a field or the closing tag is expected. Parsing fails
    // there, but the name read before it stays in the widget: a failed parse does not roll back.
    DescriptionReader nested(lines({"<properties>", "<name>seek</name>", "<properties>", "</properties>"}));
    UIObject w1;
    EXPECT_FALSE(w1.parseProperties(&nested.atFirstTag().reader));
    EXPECT_EQ(lastError(nested), "Parse Error: Line 2: Unexpected tag <properties> in <properties>!");
    EXPECT_EQ(w1.getName(), "seek");

    DescriptionReader cut(lines({"<properties>", "<name>seek</name>"}));
    UIObject w2;
    EXPECT_FALSE(w2.parseProperties(&cut.atFirstTag().reader));
    EXPECT_EQ(lastError(cut),
              "Parse Error: Line 2: Unexpected end of file while parsing object properties for object \"seek\"");
}

TEST(WidgetProperties, HitTestIncludesBothEdges) {
    UIObject widget;
    widget.setX(5);
    widget.setY(5);
    widget.setDx(10);
    widget.setDy(10);
    // The widget's position is relative to this origin, so it covers x from 10 + 5 = 15 to 15 + 10
    // = 25 and y from 20 + 5 = 25 to 25 + 10 = 35. Both ends count as inside, which makes the hit
    // area eleven pixels wide for a dx of 10.
    const Point origin(10, 20);
    EXPECT_TRUE(widget.isInside(&origin, 15, 25));
    EXPECT_TRUE(widget.isInside(&origin, 25, 35));
    EXPECT_FALSE(widget.isInside(&origin, 26, 35));
    EXPECT_FALSE(widget.isInside(&origin, 15, 24));
    EXPECT_FALSE(widget.isInside(nullptr, 15, 25));
    // Values at the ends of the range do not wrap around.
    widget.setX(INT32_MAX);
    // Origin, position and width now add up to 10 + 2147483647 + 2147483647, far beyond 32 bits.
    // The y of 25 still lies in the vertical range, so the horizontal check has to refuse the
    // point by itself.
    widget.setDx(INT32_MAX);
    EXPECT_FALSE(widget.isInside(&origin, INT32_MIN, 25));
}

TEST(ButtonParse, StatesActionsPicturesAndEvents) {
    // Four states in one button, each with a different way of giving its action, followed by two
    // masks and, last of all, the properties. The order matters: the areas are read with sizes of
    // their own before the button's 16 by 12 is known.
    const std::string text =
        "<button>\n<state>\n<action>PLAY</action>\n" + area("normalArea", 0, 0, 99, 99, "controls") +
        area("clickedArea", 20, 0, 1, 1, "controls") + "<events>\n<onClick>first()</onClick>\n"
        "<onClick>slide(x)</onClick>\n<onEnter>enter()</onEnter>\n</events>\n</state>\n"
        "<state>\n<action>play</action>\n" + area("overArea", 40, 0, 5, 5, "controls") + "</state>\n"
        "<state>\n</state>\n<state>\n<action>FASTFORWARD</action>\n<action>SIDEWAYS</action>\n</state>\n" +
        area("maskArea", 1, 2, 3, 4, "first") + area("maskArea", 6, 7, 8, 9, "mask") +
        "<properties>\n<dx>16</dx>\n<dy>12</dy>\n</properties>\n</button>\n";
    DescriptionReader d(text);
    Button button;
    ASSERT_TRUE(button.parse(&d.atFirstTag().reader)) << lastError(d);
    const std::vector<ButtonState*> states = button.getStates();
    ASSERT_EQ(states.size(), 4u);
    // No "action" line, a keyword in lower case or one that is unknown: CLOSE.
    EXPECT_EQ(states[0]->getAction(), SkinActionCode::PLAY);
    EXPECT_EQ(states[1]->getAction(), SkinActionCode::CLOSE);
    EXPECT_EQ(states[2]->getAction(), SkinActionCode::CLOSE);
    // SIDEWAYS follows FASTFORWARD in this state. An unknown keyword does not disturb an action
    // that was already read, so CLOSE appears just where no valid keyword came before.
    EXPECT_EQ(states[3]->getAction(), SkinActionCode::FASTFORWARD);
    // The pictures take the button's size, read after them.
    const Area* normal = states[0]->getArea(ButtonVisual::NORMAL);
    ASSERT_NE(normal, nullptr);
    // The element said 99 by 99. The button's 16 by 12 replaces that size, while the position in
    // the bitmap is kept, as the clicked area's x of 20 shows.
    EXPECT_EQ(normal->getDx(), 16);
    EXPECT_EQ(normal->getDy(), 12);
    EXPECT_EQ(states[0]->getArea(ButtonVisual::CLICKED)->getX(), 20);
    EXPECT_EQ(states[0]->getArea(ButtonVisual::OVER), nullptr);
    // An index that is no visual gives null, the same answer as a visual without a picture, so
    // callers need one check for both cases.
    EXPECT_EQ(states[0]->getArea(7), nullptr);
    EXPECT_EQ(states[1]->getArea(ButtonVisual::OVER)->getDx(), 16);
    ASSERT_NE(states[0]->getEvents(), nullptr);
    // Two onClick lines were given and the later one wins. An event that was not given reads as an
    // empty string, whereas a state with no events element at all has a null events object, as the
    // check on the second state shows.
    EXPECT_EQ(states[0]->getEvents()->getOnClick(), "slide(x)");
    EXPECT_EQ(states[0]->getEvents()->getOnEnter(), "enter()");
    EXPECT_EQ(states[0]->getEvents()->getOnLeave(), "");
    EXPECT_EQ(states[1]->getEvents(), nullptr);
    // The second mask replaces the first and keeps its own size.
    ASSERT_NE(button.getMaskArea(), nullptr);
    EXPECT_EQ(button.getMaskArea()->getBitmapName(), "mask");
    EXPECT_EQ(button.getMaskArea()->getDx(), 8);
    EXPECT_TRUE(d.reader.getErrors().empty());
}

TEST(ButtonParse, AFailingStateIsDroppedAndAnUnknownTagFailsTheButton) {
    // The button goes on from the line the failing state stopped at: here
    // a mask element, which the button reads as its own.
    DescriptionReader dropped(lines({"<button>", "<state>", "<action>STOP</action>", "<maskArea>",
                                     "<bitmap>mask</bitmap>", "</maskArea>", "</state>", "<state>",
                                     "<action>PLAY</action>", "</state>", "</button>"}));
    Button button;
    ASSERT_TRUE(button.parse(&dropped.atFirstTag().reader));
    // The STOP state is gone and PLAY becomes state 0. The closing tag left over from the dropped
    // state reaches the button too and passes without an error, which is why the list below holds
    // a single message.
    ASSERT_EQ(button.getStateCount(), 1);
    EXPECT_EQ(button.getAction(), SkinActionCode::PLAY);
    EXPECT_EQ(button.getMaskArea()->getBitmapName(), "mask");
    EXPECT_EQ(dropped.reader.getErrors(),
              (std::vector<std::string>{"Parse Error: Line 3: Unexpected tag <maskArea> in <state>!"}));

    struct Fault {
        std::string text;
        bool buttonReads;
        std::string error;
    };
    // What separates these from the dropped state above is the leftover line: the button has no
    // use for a colour or onExit element, so the fault that dropped the state then fails the
    // button as well.
    const Fault faults[] = {
        {lines({"<button>", "<state>", "<colour>red</colour>", "</state>", "</button>"}), false,
         "Parse Error: Line 2: Unexpected tag <colour> in <state>!"},
        {lines({"<button>", "<state>", "</state>", "<label>", "</button>"}), false,
         "Parse Error: Line 3: Unexpected tag <label> in <button>!"},
        {lines({"<button>", "<state>", "</state>"}), false,
         "Parse Error: Line 3: Unexpected end of file while parsing button object"},
        // A failing "events" fails its state; the state's lines left over
        // then fail the button.
        {lines({"<button>", "<state>", "<events>", "<onExit>x</onExit>", "</events>", "</state>", "</button>"}),
         false, "Parse Error: Line 3: Unexpected tag <onExit> in <events>!"},
        {lines({"<button>", "<properties>", "<colour>1</colour>", "</properties>", "</button>"}), false,
         "Parse Error: Line 2: Unexpected tag <colour> in <properties>!"},
    };
    for (const Fault& f : faults) {
        DescriptionReader d(f.text);
        Button b;
        EXPECT_EQ(b.parse(&d.atFirstTag().reader), f.buttonReads) << f.text;
        // The first error is compared, not the last, because the button may add its own complaint
        // about the same line after the inner element has reported it.
        EXPECT_EQ(d.reader.getErrors().front(), f.error);
    }
}

TEST(ButtonStates, SelectingSteppingAndAButtonWithoutStates) {
    DescriptionReader d(lines({"<button>", "<state>", "<action>PLAY</action>", "</state>", "<state>",
                               "<action>PAUSE</action>", "</state>", "<state>", "<action>STOP</action>",
                               "</state>", "</button>"}));
    Button button;
    ASSERT_TRUE(button.parse(&d.atFirstTag().reader));
    struct Step {
        const char* what;
        std::function<void()> act;
        uint32_t state;
        int32_t action;
    };
    // The rows run in order on one button and each starts from the state the row before left, so
    // moving a row changes what the later ones must expect. With three states the indexes are 0 to
    // 2: stepping on from 2 wraps to 0, and setting 3 or anything larger selects 0 instead of
    // keeping the current state.
    const Step steps[] = {
        {"start", [] {}, 0, SkinActionCode::PLAY},
        {"next", [&] { button.nextState(); }, 1, SkinActionCode::PAUSE},
        {"next", [&] { button.nextState(); }, 2, SkinActionCode::STOP},
        {"next wraps", [&] { button.nextState(); }, 0, SkinActionCode::PLAY},
        {"set 2", [&] { button.setState(2); }, 2, SkinActionCode::STOP},
        {"set count", [&] { button.setState(3); }, 0, SkinActionCode::PLAY},
        {"set far", [&] { button.setState(UINT32_MAX); }, 0, SkinActionCode::PLAY},
    };
    for (const Step& s : steps) {
        s.act();
        EXPECT_EQ(button.getCurrentState(), s.state) << s.what;
        EXPECT_EQ(button.getAction(), s.action) << s.what;
    }
    // Each state keeps its own visual.
    button.setVisual(ButtonVisual::OVER);
    button.nextState();
    EXPECT_EQ(button.getVisual(), ButtonVisual::NORMAL);
    button.setState(0);
    EXPECT_EQ(button.getVisual(), ButtonVisual::OVER);

    // A button that was not parsed has no states to index. Stepping and setting a visual must do
    // nothing, and the getters answer with neutral values. The action is NO_ACTION here, which
    // differs from the CLOSE of a state that names no action.
    Button bare;
    bare.nextState();
    bare.setVisual(ButtonVisual::CLICKED);
    EXPECT_EQ(bare.getCurrentState(), 0u);
    EXPECT_EQ(bare.getAction(), SkinActionCode::NO_ACTION);
    EXPECT_EQ(bare.getVisual(), ButtonVisual::NORMAL);
    EXPECT_EQ(bare.getArea(ButtonVisual::NORMAL), nullptr);
    EXPECT_EQ(bare.getEvents(), nullptr);
}

TEST(LabelParse, CaptionsVisibilityAndFaults) {
    DescriptionReader time(lines({"<label>", "<caption>12:34</caption>", "<properties>", "<name>TIME</name>",
                                  "</properties>", "<color>", "<r>255</r>", "</color>",
                                  "<dontShowWhenNoVideoLoaded>TRUE</dontShowWhenNoVideoLoaded>",
                                  "<font>small</font>", "</label>"}));
    Label label;
    ASSERT_TRUE(label.parse(&time.atFirstTag().reader));
    // A label named TIME starts with a zero clock, whatever caption the skin gave. The name comes
    // after the caption in this text, so the 12:34 already read has to be replaced.
    EXPECT_EQ(label.getCaption(), "00:00:00");
    EXPECT_EQ(label.getFont(), "small");
    ASSERT_NE(label.getColor(), nullptr);
    // Red takes the top byte of the 24-bit value: 255 shifted left by 16 is 0xFF0000. Green and
    // blue were not given and count as 0.
    EXPECT_EQ(label.getColor()->getValue(), 0xFF0000u);
    EXPECT_TRUE(label.getDontShowWhenNoVideoLoaded());
    // The flag takes effect at parse time: the label starts hidden.
    EXPECT_FALSE(label.isVisible());

    DescriptionReader lower(lines({"<label>", "<caption>x.avi</caption>", "<color>", "<q>1</q>", "</color>",
                                   "<dontShowWhenNoVideoLoaded>true</dontShowWhenNoVideoLoaded>", "</label>"}));
    Label other;
    ASSERT_TRUE(other.parse(&lower.atFirstTag().reader));
    EXPECT_EQ(other.getCaption(), "x.avi");
    // An unknown component drops the colour as a whole, and the label still reads to its end. The
    // flag is given in lower case here, which does not count as TRUE, so the label stays visible.
    EXPECT_EQ(other.getColor(), nullptr);
    EXPECT_TRUE(other.isVisible());
    EXPECT_FALSE(other.getDontShowWhenNoVideoLoaded());

    DescriptionReader bad(lines({"<label>", "<text>x</text>", "</label>"}));
    EXPECT_FALSE(Label().parse(&bad.atFirstTag().reader));
    EXPECT_EQ(lastError(bad), "Parse Error: Line 1: Unexpected tag <text> in <label>!");
    DescriptionReader cut(lines({"<label>"}));
    EXPECT_FALSE(Label().parse(&cut.atFirstTag().reader));
    EXPECT_EQ(lastError(cut), "Parse Error: Line 1: Unexpected end of file while parsing label object");
}

TEST(ScrollBarParse, DefaultsKeywordsAndSkinSize) {
    DescriptionReader plain(lines({"<scrollbar>", "</scrollbar>"}));
    ScrollBar defaults;
    ASSERT_TRUE(defaults.parse(&plain.atFirstTag().reader));
    // These are the values a skin gets when it names nothing: a horizontal progress bar running
    // from 0 to 100.
    EXPECT_EQ(defaults.getAction(), SkinActionCode::PROGRESS);
    EXPECT_EQ(defaults.getMinValue(), 0);
    EXPECT_EQ(defaults.getMaxValue(), 100);
    EXPECT_EQ(defaults.getType(), ScrollBarType::NORMAL);
    EXPECT_EQ(defaults.getOrientation(), ScrollBarOrientation::HORIZONTAL);

    // The action and the type are each given twice, first with a valid keyword and then with one
    // that does not match. The valid one must survive, so the expected results are VOLUME and
    // FILLED.
    const std::string text = lines({"<scrollbar>", "<action>VOLUME</action>", "<action>LOUDNESS</action>",
                                    "<type>FILLED</type>", "<type>filled</type>",
                                    "<orientation>VERTICAL</orientation>", "<minValue>-5</minValue>",
                                    "<maxValue>200</maxValue>", "<initialValue>50</initialValue>",
                                    "<initialFillValue>70</initialFillValue>", "<pixelStart>2</pixelStart>",
                                    "<cursorOffset>-1</cursorOffset>"}) +
                             area("scrollBarArea", 0, 0, 100, 8, "bar") + area("cursorArea", 0, 8, 6, 8, "bar") +
                             "<clickedCursorArea>\n<z>1</z>\n</clickedCursorArea>\n" +
                             area("scrollBarFilledArea", 0, 16, 100, 8, "bar") +
                             lines({"<properties>", "<dx>120</dx>", "<dy>8</dy>", "</properties>", "</scrollbar>"});
    DescriptionReader full(text);
    ScrollBar bar;
    ASSERT_TRUE(bar.parse(&full.atFirstTag().reader));
    EXPECT_EQ(bar.getAction(), SkinActionCode::VOLUME);
    EXPECT_EQ(bar.getType(), ScrollBarType::FILLED);
    EXPECT_EQ(bar.getOrientation(), ScrollBarOrientation::VERTICAL);
    EXPECT_EQ(bar.getMinValue(), -5);
    EXPECT_EQ(bar.getMaxValue(), 200);
    EXPECT_EQ(bar.getValue(), 50);
    EXPECT_EQ(bar.getFillValue(), 70);
    EXPECT_EQ(bar.getPixelStart(), 2);
    EXPECT_EQ(bar.getCursorOffset(), -1);
    // The skin size comes from the properties, 120 by 8, and not from the bar's picture, which is
    // 100 wide.
    EXPECT_EQ(bar.getSkinWidth(), 120);
    EXPECT_EQ(bar.getSkinHeight(), 8);
    EXPECT_EQ(bar.getCursorArea()->getY(), 8);
    // A failing area is dropped and the bar still reads.
    EXPECT_EQ(bar.getClickedCursorArea(), nullptr);
    // The unknown z element in the clicked cursor area accounts for the one error. The filled area
    // and the properties after it are read as usual.
    EXPECT_EQ(full.reader.getErrors().size(), 1u);

    DescriptionReader bad(lines({"<scrollbar>", "<value>3</value>", "</scrollbar>"}));
    EXPECT_FALSE(ScrollBar().parse(&bad.atFirstTag().reader));
    EXPECT_EQ(lastError(bad), "Parse Error: Line 1: Unexpected tag <value> in <scrollbar>!");
}

TEST(PictureSequenceAnimationParse, WhatEachKeeps) {
    // A picture whose area comes before its size gets an empty area.
    DescriptionReader picture(lines({"<picture>"}) + area("area", 3, 4, 50, 50, "logo") +
                              lines({"<properties>", "<x>1</x>", "<dx>9</dx>", "<dy>7</dy>",
                                     "<name>glow</name>", "</properties>", "<display>fade</display>",
                                     "<enabled>FALSE</enabled>", "</picture>"}));
    Picture p;
    ASSERT_TRUE(p.parse(&picture.atFirstTag().reader));
    ASSERT_NE(p.getArea(), nullptr);
    EXPECT_EQ(p.getArea()->getX(), 3);
    // The element asked for 50, but a picture hands its own size to the area at the moment the
    // area is read, and that was still 0. This differs from a button, which sizes its pictures
    // after reading, so in a picture the properties must come first.
    EXPECT_EQ(p.getArea()->getDx(), 0);
    // The keyword is in lower case and does not match, so the mode stays NORMAL.
    EXPECT_EQ(p.getDisplayMode(), PictureDisplayMode::NORMAL);
    EXPECT_FALSE(p.isEnabled());
    // Displaying a picture also enables it, so the FALSE from the skin is just a starting state.
    EXPECT_TRUE(p.display());
    EXPECT_TRUE(p.isEnabled());

    DescriptionReader sized(lines({"<picture>", "<properties>", "<dx>9</dx>", "<dy>7</dy>", "</properties>"}) +
                            area("area", 3, 4, 50, 50, "logo") + lines({"<display>FADE</display>", "</picture>"}));
    Picture q;
    ASSERT_TRUE(q.parse(&sized.atFirstTag().reader));
    // Same area as above, now after the properties: the 50 by 50 gives way to the picture's 9 by
    // 7.
    EXPECT_EQ(q.getArea()->getDx(), 9);
    EXPECT_EQ(q.getArea()->getDy(), 7);
    EXPECT_EQ(q.getDisplayMode(), PictureDisplayMode::FADE);
    // Shown unless the skin says otherwise.
    EXPECT_TRUE(q.isEnabled());

    DescriptionReader bare(lines({"<picture>", "</picture>"}));
    Picture r;
    EXPECT_TRUE(r.parse(&bare.atFirstTag().reader));
    EXPECT_EQ(r.getArea(), nullptr);

    DescriptionReader animation(lines({"<animation>", "<sequence>nowhere</sequence>", "<loop>TRUE</loop>",
                                       "<enabled>yes</enabled>", "<properties>", "<name>spin</name>",
                                       "</properties>", "</animation>"}));
    Animation a;
    ASSERT_TRUE(a.parse(&animation.atFirstTag().reader));
    // The name is kept as text and not looked up while parsing, so an animation may name a
    // sequence that does not exist and still read.
    EXPECT_EQ(a.getSequenceName(), "nowhere");
    EXPECT_TRUE(a.isLoop());
    // The flag has to be the word TRUE, so "yes" does not enable the animation.
    EXPECT_FALSE(a.isEnabled());
    EXPECT_EQ(a.getName(), "spin");
    DescriptionReader cut(lines({"<animation>"}));
    EXPECT_FALSE(Animation().parse(&cut.atFirstTag().reader));
    EXPECT_EQ(lastError(cut), "Parse Error: Line 1: Unexpected end of file: Couldn't load animation!");
}

TEST(SequenceParse, FramesOneByOneAndFromNumberedLists) {
    // The bracketed part of the bitmap name is a placeholder for the frame number. The other
    // fields are the same for each frame made from the list.
    auto frameList = [](const std::string& range) {
        return lines({"<frames>", "<range>" + range + "</range>", "<bitmaps>anim[xxx]</bitmaps>", "<x>1</x>",
                      "<y>2</y>", "<dx>3</dx>", "<dy>4</dy>", "<speed>9</speed>", "</frames>"});
    };
    DescriptionReader d(lines({"<sequence>", "<name>spin</name>", "<unknown>1</unknown>"}) +
                        area("frame", 5, 5, 5, 5, "first") + frameList("[8-12]") + frameList("[1-3]") +
                        "<frame>\n<q>1</q>\n</frame>\n</sequence>\n");
    Sequence sequence;
    ASSERT_TRUE(sequence.parse(&d.atFirstTag().reader));
    EXPECT_EQ(sequence.getName(), "spin");
    // One single frame, five from [8-12] and three from [1-3] make nine, in file order and not
    // sorted by number. The numbers are padded to the width of the range's upper end: 8 becomes 08
    // because 12 has two digits, while 1 to 3 stay single, however many x the placeholder holds.
    // The last frame, with its unknown field, is dropped, and the unknown element at the top is
    // skipped.
    const std::vector<std::string> names = {"first", "anim08", "anim09", "anim10", "anim11",
                                            "anim12", "anim1",  "anim2",  "anim3"};
    ASSERT_EQ(sequence.getFrameCount(), static_cast<int>(names.size()));
    for (size_t i = 0; i < names.size(); ++i) EXPECT_EQ(sequence.getFrame(int(i))->getBitmapName(), names[i]);
    // Frame 3 is anim10, from inside the first list, and shows that the list's position and size
    // reach the frames made from it.
    EXPECT_EQ(sequence.getFrame(3)->getX(), 1);
    EXPECT_EQ(sequence.getFrame(3)->getDy(), 4);
    EXPECT_EQ(sequence.getFrame(9), nullptr);
    EXPECT_EQ(sequence.getFrame(-1), nullptr);

    // A list of a thousand million frames is refused before any is made.
    DescriptionReader huge(lines({"<sequence>"}) + frameList("[0-999999999]") + "</sequence>\n");
    Sequence big;
    // Unlike a single bad frame, a refused range fails the whole sequence. The frame count of 0
    // confirms that nothing was added on the way.
    EXPECT_FALSE(big.parse(&huge.atFirstTag().reader));
    EXPECT_EQ(big.getFrameCount(), 0);
    EXPECT_NE(lastError(huge).find("Range [0-999999999]"), std::string::npos);
}

TEST(PlaybackAreaParse, ChildrenHotspotAndFaults) {
    DescriptionReader d(lines({"<playbackArea>"}) + area("playArea", 1, 2, 3, 4, "") +
                        area("playArea", 10, 20, 10, 30, "") +
                        lines({"<backColor>", "<g>255</g>", "</backColor>", "<logo>logo</logo>", "<hotspot>",
                               "<x>4</x>", "<y>5</y>", "<dx>6</dx>", "<dy>7</dy>", "<url>http://x/</url>",
                               "</hotspot>", "</playbackArea>"}));
    PlaybackArea playback;
    ASSERT_TRUE(playback.parse(&d.atFirstTag().reader));
    // The second playArea replaces the first, so the values are those of the later element.
    EXPECT_EQ(playback.getPlayArea()->getX(), 10);
    EXPECT_EQ(playback.getPlayArea()->getDy(), 30);
    EXPECT_EQ(playback.getBackColor()->getValue(), 0x00FF00u);
    EXPECT_EQ(playback.getLogo(), "logo");
    ASSERT_NE(playback.getHotspot(), nullptr);
    EXPECT_EQ(playback.getHotspot()->getDx(), 6);
    EXPECT_EQ(playback.getHotspot()->getUrl(), "http://x/");

    struct Fault {
        std::string text;
        std::string error;
    };
    // A faulty child fails the whole playback area, where a scroll bar would drop a bad area and
    // read on. In the third row the text ends inside the hotspot, yet the first message names
    // playbackArea, so the hotspot adds none before it.
    const Fault faults[] = {
        {lines({"<playbackArea>", "<backColor>", "<alpha>1</alpha>", "</backColor>", "</playbackArea>"}),
         "Parse Error: Line 2: Unexpected tag <alpha> in <backColor>!"},
        {lines({"<playbackArea>", "<video>1</video>", "</playbackArea>"}),
         "Parse Error: Line 1: Unexpected tag <video> in <playbackArea>!"},
        {lines({"<playbackArea>", "<hotspot>", "<x>1</x>"}),
         "Parse Error: Line 3: Unexpected end of file while parsing playbackArea object"},
        {lines({"<playbackArea>", "<hotspot>", "<link>1</link>", "</hotspot>", "</playbackArea>"}),
         "Parse Error: Line 2: Unexpected tag <link> in <hotspot>!"},
    };
    for (const Fault& f : faults) {
        DescriptionReader fd(f.text);
        EXPECT_FALSE(PlaybackArea().parse(&fd.atFirstTag().reader)) << f.text;
        EXPECT_EQ(fd.reader.getErrors().front(), f.error);
    }
}

TEST(ResizePolicyParse, GroupsAreasAndFaults) {
    DescriptionReader d(lines({"<resizePolicy>", "<top>", "<note>x</note>", "<bottom>"}) +
                        area("area", 50, 0, 1, 10, "main") + area("area", 80, 0, 1, 10, "main") +
                        lines({"</top>", "<left>"}) + area("area", 0, 40, 10, 1, "main") +
                        lines({"</left>", "<top>"}) + area("area", 90, 0, 1, 10, "main") +
                        lines({"</top>", "<right>", "</right>", "</resizePolicy>"}));
    ResizePolicy policy;
    ASSERT_TRUE(policy.parse(&d.atFirstTag().reader)) << lastError(d);
    // Two areas from the first top group and one from the second: a repeated group adds to its
    // zone instead of replacing it. Inside a group, tags other than area and the closing tag are
    // skipped, so the bottom tag there opens no group and the areas after it still count for TOP.
    EXPECT_EQ(policy.getAreaCount(ResizeZone::TOP), 3);
    EXPECT_EQ(policy.getAreaCount(ResizeZone::LEFT), 1);
    EXPECT_EQ(policy.getAreaCount(ResizeZone::RIGHT), 0);
    EXPECT_EQ(policy.getAreaCount(ResizeZone::BOTTOM), 0);
    EXPECT_EQ(policy.getAreaCount(ResizeZone::CENTER), 0);
    EXPECT_EQ(policy.getAreaCount(0), 0);
    // Index 2 is the area from the second top group, which confirms that areas keep file order
    // across groups.
    EXPECT_EQ(policy.getArea(ResizeZone::TOP, 2)->getX(), 90);
    EXPECT_EQ(policy.getArea(ResizeZone::CENTER, 0), nullptr);
    EXPECT_EQ(policy.getArea(ResizeZone::TOP, 3), nullptr);

    DescriptionReader badArea(lines({"<resizePolicy>", "<top>", "<area>", "<w>1</w>", "</area>", "</top>",
                                     "</resizePolicy>"}));
    // A bad area is not dropped here but fails the policy.
    EXPECT_FALSE(ResizePolicy().parse(&badArea.atFirstTag().reader));
    DescriptionReader badTag(lines({"<resizePolicy>", "<middle>", "</resizePolicy>"}));
    EXPECT_FALSE(ResizePolicy().parse(&badTag.atFirstTag().reader));
    EXPECT_EQ(lastError(badTag), "Parse Error: Line 1: Unexpected tag <middle> in <resizePolicy>!");
    DescriptionReader cut(lines({"<resizePolicy>", "<top>"}));
    EXPECT_FALSE(ResizePolicy().parse(&cut.atFirstTag().reader));
    EXPECT_EQ(lastError(cut), "Parse Error: Line 2: Unexpected end of file while parsing resizePolicy object");
}

TEST(LayerParse, WidgetsInFileOrderAndWhatFailsTheLayer) {
    const std::string text =
        lines({"<layer>", "<name>controls</name>", "<mode>transparent</mode>", "<position>", "<x>3</x>",
               "<y>4</y>", "</position>"}) +
        area("layerArea", 0, 0, 60, 40, "main") +
        lines({"<picture>", "<properties>", "<name>glow</name>", "</properties>", "</picture>", "<picture>",
               "<properties>", "<name>glow</name>", "<x>9</x>", "</properties>", "</picture>", "<label>",
               "<properties>", "<name>A</name>", "</properties>", "</label>",
               // A label that fails is dropped; the layer reads on.
               "<label>", "<text>1</text>", "</label>", "<button>",
               "</button>", "<scrollbar>", "</scrollbar>", "<animation>", "</animation>", "<label>",
               "<properties>", "<name>B</name>", "</properties>", "</label>", "</layer>"});
    DescriptionReader d(text);
    Layer layer;
    ASSERT_TRUE(layer.parse(&d.atFirstTag().reader)) << lastError(d);
    EXPECT_EQ(layer.getName(), "controls");
    // The mode was given in lower case, which leaves the layer NORMAL. The upper-case keyword is
    // checked further down.
    EXPECT_EQ(layer.getMode(), LayerMode::NORMAL);
    EXPECT_EQ(layer.getPosition()->getX(), 3);
    EXPECT_EQ(layer.getLayerArea()->getDx(), 60);
    // A and B are separated by the failed label and by other widgets. The dropped label takes no
    // index, so B follows A directly.
    ASSERT_EQ(layer.getLabelCount(), 2);
    EXPECT_EQ(layer.getLabel(0)->getName(), "A");
    EXPECT_EQ(layer.getLabel(1)->getName(), "B");
    EXPECT_EQ(layer.getLabel(2), nullptr);
    EXPECT_EQ(layer.getButtonCount(), 1);
    EXPECT_EQ(layer.getScrollBarCount(), 1);
    EXPECT_EQ(layer.getAnimationCount(), 1);
    ASSERT_EQ(layer.getPictureCount(), 2);
    // Both pictures are called glow, and the search returns the first one in file order. Names are
    // compared with case.
    EXPECT_EQ(layer.findPicture("glow"), layer.getPicture(0));
    EXPECT_EQ(layer.findPicture("Glow"), nullptr);
    EXPECT_EQ(d.reader.getErrors(),
              (std::vector<std::string>{"Parse Error: Line 31: Unexpected tag <text> in <label>!"}));

    DescriptionReader mode(lines({"<layer>", "<mode>TRANSPARENT</mode>", "</layer>"}));
    Layer transparent;
    ASSERT_TRUE(transparent.parse(&mode.atFirstTag().reader));
    EXPECT_EQ(transparent.getMode(), LayerMode::TRANSPARENT);

    DescriptionReader bad(lines({"<layer>", "<window>", "</layer>"}));
    EXPECT_FALSE(Layer().parse(&bad.atFirstTag().reader));
    EXPECT_EQ(lastError(bad), "Parse Error: Line 1: Unexpected tag <window> in <layer>!");
    DescriptionReader cut(lines({"<layer>", "<name>x</name>"}));
    EXPECT_FALSE(Layer().parse(&cut.atFirstTag().reader));
    EXPECT_EQ(lastError(cut), "Parse Error: Line 2: Unexpected end of file while parsing layer object");
}

TEST(WindowParse, NamesFlagsAndDefaults) {
    skin_test::TestSkin skin;
    struct NameCase {
        const char* name;
        const char* becomes;
        bool main;
        bool fullscreen;
        bool compact;
    };
    // The upper-case keywords select a role and are replaced by a window title; any other name,
    // "main" included, is kept as it is and sets no flag. MAIN and COMPACT end up with the same
    // title, so the flags are what tells the two apart.
    const NameCase names[] = {
        {"MAIN", "Zemb Player", true, false, false},
        {"main", "main", false, false, false},
        {"FULLSCREEN", "Zemb Fullscreen Control Window", false, true, false},
        {"COMPACT", "Zemb Player", false, false, true},
        {"Playlist", "Playlist", false, false, false},
    };
    for (const NameCase& n : names) {
        UIWindow* window = skin.addWindow(lines({"<window>", std::string("<name>") + n.name + "</name>",
                                                 "<size>", "<x>30</x>", "<y>20</y>", "</size>", "</window>"}));
        ASSERT_NE(window, nullptr) << n.name;
        EXPECT_EQ(window->getName(), n.becomes);
        EXPECT_EQ(window->isMainWindow(), n.main);
        EXPECT_EQ(window->isFullscreenControl(), n.fullscreen);
        EXPECT_EQ(window->isCompactWindow(), n.compact);
        // No position: the window's inside stands at (0, 0).
        EXPECT_EQ(window->getPosition()->getX(), 0);
        EXPECT_EQ(window->getPosition()->getY(), 0);
    }

    // The closing tags in front of their elements have nothing to close and are passed over. That
    // is not so for each tag: a stray closing cursor or name tag fails the window, as the next
    // test shows.
    UIWindow* full = skin.addWindow(
        lines({"<window>", "<name>MAIN</name>", "<cursor>hand</cursor>", "<show>true</show>", "</position>",
               "</size>", "</maskColor>", "</resizePolicy>", "</layer>", "</playbackArea>", "<position>",
               "<x>100</x>", "<y>50</y>", "</position>", "<size>", "<x>300</x>", "<y>200</y>", "</size>",
               "<maskColor>", "<r>255</r>", "<b>255</b>", "</maskColor>", "<resizePolicy>", "</resizePolicy>",
               "<playbackArea>", "</playbackArea>", "<layer>", "<name>back</name>", "</layer>", "<layer>",
               "<name>front</name>", "</layer>", "</window>"}));
    ASSERT_NE(full, nullptr) << skin.errors.back();
    EXPECT_EQ(full->getCursor(), "hand");
    // The show flag needs the word TRUE, so the lower-case value leaves the window hidden.
    EXPECT_FALSE(full->isShown());
    EXPECT_EQ(full->getPosition()->getX(), 100);
    EXPECT_EQ(full->getSkinSize()->getX(), 300);
    EXPECT_EQ(full->getSize()->getY(), 200);
    // The current size and the size from the skin are separate objects with the same starting
    // values.
    EXPECT_NE(full->getSize(), full->getSkinSize());
    // Red fills the top byte and blue the lowest one: 0xFF0000 + 0x0000FF = 0xFF00FF.
    EXPECT_EQ(full->getMaskColor()->getValue(), 0xFF00FFu);
    EXPECT_NE(full->getResizePolicy(), nullptr);
    EXPECT_NE(full->getPlaybackArea(), nullptr);
    ASSERT_EQ(full->getLayerCount(), 2);
    EXPECT_EQ(full->findLayer("front"), full->getLayer(1));
    EXPECT_EQ(full->findLayer("side"), nullptr);
    EXPECT_EQ(full->getLayer(2), nullptr);
    EXPECT_EQ(full->windowTitle(), "Zemb Player");
    // One entry for each pixel, 300 * 200 = 60000.
    EXPECT_EQ(full->getPixels().size(), 300u * 200u);
    EXPECT_EQ(full->getRegistry(), &skin.registry);
}

TEST(WindowParse, FaultsFailTheWindow) {
    skin_test::TestSkin skin;
    struct Fault {
        std::string text;
        std::string error;
    };
    const Fault faults[] = {
        {lines({"<window>", "</cursor>", "</window>"}), "Parse Error: Line 1: Unexpected tag </cursor> in <window>!"},
        {lines({"<window>", "</name>", "</window>"}), "Parse Error: Line 1: Unexpected tag </name> in <window>!"},
        {lines({"<window>", "<name>x</name>"}), "Parse Error: Line 2: Couldn't load window"},
        {lines({"<window>", "<layer>", "<shape>", "</layer>", "</window>"}),
         "Parse Error: Line 2: Unexpected tag <shape> in <layer>!"},
        {lines({"<window>", "<size>", "<x>20000</x>", "<y>10</y>", "</size>", "</window>"}),
         "Parse Error: Line 4: Window size 20000x10 is out of range (1 to 16384 pixels a side, at most "
         "16777216 pixels)!"},
        {lines({"<window>", "<size>", "<x>0</x>", "<y>10</y>", "</size>", "</window>"}),
         "Parse Error: Line 4: Window size 0x10 is out of range (1 to 16384 pixels a side, at most "
         "16777216 pixels)!"},
    };
    for (const Fault& f : faults) {
        EXPECT_EQ(skin.addWindow(f.text), nullptr) << f.text;
        ASSERT_FALSE(skin.errors.empty()) << f.text;
        // One skin serves all rows, and each row expects its own message at the front. This relies
        // on addWindow starting with a fresh error list; were the errors to pile up, the first
        // row's message would stay in front.
        EXPECT_EQ(skin.errors.front(), f.error);
    }

    // Without a size the window reads, but gets no pixel memory.
    auto sizeless = std::make_unique<UIWindow>(nullptr, "Zemb Player", Qt::WindowFlags());
    SkinReader reader;
    skin.openOn(reader, lines({"<window>", "<name>x</name>", "</window>"}));
    ASSERT_TRUE(sizeless->parse(&reader));
    EXPECT_FALSE(sizeless->initialize(&skin.registry));
    EXPECT_TRUE(sizeless->getPixels().empty());
    EXPECT_FALSE(sizeless->compose(nullptr));
}

}  // namespace
