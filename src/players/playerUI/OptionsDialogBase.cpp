/*
 * Builds the options form in code and wires its controls to virtual slots. The constructor creates
 * the tab widget, lets three page builders fill it, adds the Close button and connects last, when
 * the widgets involved exist. The builders store their widgets in public members, through which a
 * subclass reads and sets them. A slider move or button click then runs the subclass's override,
 * or a placeholder that logs a warning where there is none.
 */
#include "players/playerUI/OptionsDialogBase.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QSlider>
#include <QTabWidget>
#include <QVBoxLayout>

#include "players/playerUI/FormSupport.h"

namespace {

const int dialogWidth = 440;
const int dialogHeight = 340;

QCheckBox* makeCheckBox(QWidget* parent, const char* objectName, const QString& text) {
    auto* box = new QCheckBox(text, parent);
    box->setObjectName(QString::fromLatin1(objectName));
    return box;
}

// The step sets only the spacing of the tick marks. Keyboard steps keep QSlider's defaults, 1 for
// an arrow key and 10 for a page, until the caller changes them.
QSlider* makeSlider(QWidget* parent, const char* objectName, int minimum, int maximum, int step) {
    auto* slider = new QSlider(Qt::Horizontal, parent);
    slider->setObjectName(QString::fromLatin1(objectName));
    slider->setRange(minimum, maximum);
    slider->setTickPosition(QSlider::TicksBelow);
    slider->setTickInterval(step);
    return slider;
}

}  // namespace

OptionsDialogBase::OptionsDialogBase(QWidget* parent, const char* name, bool modal, Qt::WindowFlags flags)
    : QDialog(parent, flags) {
    nameForm(this, name, "OptionsDialogBase", modal);
    setWindowTitle("Options");
    setFixedSize(dialogWidth, dialogHeight);
    setSizeGripEnabled(false);

    auto* dialogLayout = new QVBoxLayout(this);
    imageTab = new QTabWidget(this);
    imageTab->setObjectName("imageTab");
    dialogLayout->addWidget(imageTab);
    // The pages need imageTab as their parent, so it must exist first; the order of these calls is
    // the order of the tabs.
    buildPlaybackPage();
    buildImagePage();
    buildGeneralPage();

    closeButton = new QPushButton("Close", this);
    closeButton->setObjectName("closeButton");
    // Enter presses this button unless an auto-default button has the focus; the reset button on
    // the image page has that turned off.
    closeButton->setDefault(true);
    auto* buttonRow = new QHBoxLayout();
    buttonRow->addStretch();
    buttonRow->addWidget(closeButton);
    dialogLayout->addLayout(buttonRow);

    connectSlots();
}

void OptionsDialogBase::buildPlaybackPage() {
    tab = new QWidget(imageTab);
    tab->setObjectName("tab");
    auto* page = new QVBoxLayout(tab);

    GroupBox2 = new QGroupBox("Playback Quality", tab);
    GroupBox2->setObjectName("GroupBox2");
    auto* quality = new QVBoxLayout(GroupBox2);
    TextLabel1 = makeLabel(GroupBox2, "TextLabel1",
                           "The playback quality setting allows you to increase or decrease the visual quality of "
                           "your Zemb videos.  Decreasing quality may allow Zemb videos to playback on slower "
                           "computers.");
    TextLabel1->setWordWrap(true);
    TextLabel1->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    quality->addWidget(TextLabel1);
    qualitySlider = makeSlider(GroupBox2, "qualitySlider", 0, 6, 1);
    // QSlider's default page step of 10 is more than the whole range of 0 to 6 and would jump from
    // end to end.
    qualitySlider->setPageStep(1);
    quality->addWidget(qualitySlider);

    auto* ends = new QHBoxLayout();
    auto* minimum = new QVBoxLayout();
    TextLabel2 = makeLabel(GroupBox2, "TextLabel2", "Minimum Quality", true);
    TextLabel3 = makeLabel(GroupBox2, "TextLabel3", "(For slower computers)");
    minimum->addWidget(TextLabel2);
    minimum->addWidget(TextLabel3);
    auto* maximum = new QVBoxLayout();
    TextLabel4 = makeLabel(GroupBox2, "TextLabel4", "Maximum Quality", true);
    TextLabel5 = makeLabel(GroupBox2, "TextLabel5", "(For faster computers)");
    TextLabel4->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    TextLabel5->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    maximum->addWidget(TextLabel4);
    maximum->addWidget(TextLabel5);
    ends->addLayout(minimum);
    // Keeps the two label columns apart, so each sits under its own end of the slider.
    ends->addStretch();
    ends->addLayout(maximum);
    quality->addLayout(ends);
    page->addWidget(GroupBox2);

    GroupBox8 = new QGroupBox("Playback Options", tab);
    GroupBox8->setObjectName("GroupBox8");
    auto* options = new QVBoxLayout(GroupBox8);
    alwaysOnTopCheckbox = makeCheckBox(GroupBox8, "alwaysOnTopCheckbox",
                                       "Always display the Zemb Player on top of other applications");
    disableScreenSaverCheckbox =
        makeCheckBox(GroupBox8, "disableScreenSaverCheckbox", "Disable screen saver while playing");
    options->addWidget(alwaysOnTopCheckbox);
    options->addWidget(disableScreenSaverCheckbox);
    page->addWidget(GroupBox8);

    imageTab->addTab(tab, "Playback");
}

// Builds one row inside GroupBox7, which must exist already, and hands the new widgets back
// through the reference parameters, so one function fills three sets of members. The suffix keeps
// the label names of the rows apart: "_2" gives "TextLabel1_3_2" and "_3" gives "TextLabel1_3_3".
// The slider is returned for the caller to store and name.
QSlider* OptionsDialogBase::buildPictureRow(QVBoxLayout* rows, const char* text, const char* suffix,
                                            QWidget*& container, QVBoxLayout*& containerLayout, QLabel*& nameLabel,
                                            QHBoxLayout*& sliderLayout, QLabel*& minLabel, QLabel*& maxLabel) {
    const QString tail = QString::fromLatin1(suffix);
    container = new QWidget(GroupBox7);
    container->setObjectName("Layout3" + tail);
    containerLayout = new QVBoxLayout(container);
    containerLayout->setObjectName("Layout3" + tail);
    containerLayout->setContentsMargins(0, 0, 0, 0);
    containerLayout->setSpacing(6);

    // The byte array from toLatin1 is a temporary that lives until the end of this statement;
    // makeLabel copies the name into a QString before that.
    nameLabel = makeLabel(container, ("TextLabel1_3" + tail).toLatin1().constData(), text, true);
    nameLabel->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    containerLayout->addWidget(nameLabel);

    sliderLayout = new QHBoxLayout();
    sliderLayout->setObjectName("Layout2" + tail);
    sliderLayout->setContentsMargins(0, 0, 0, 0);
    sliderLayout->setSpacing(6);
    minLabel = makeLabel(container, ("TextLabel2_3" + tail).toLatin1().constData(), "Min");
    QSlider* slider = makeSlider(container, "", -127, 128, 10);
    // An arrow key moves by one tick interval. The range ends cut the last step: 120 goes to 128,
    // and a step back from there gives 118.
    slider->setSingleStep(10);
    slider->setValue(0);
    maxLabel = makeLabel(container, ("TextLabel3_2" + tail).toLatin1().constData(), "Max");
    sliderLayout->addWidget(minLabel);
    sliderLayout->addWidget(slider);
    sliderLayout->addWidget(maxLabel);
    containerLayout->addLayout(sliderLayout);
    rows->addWidget(container);
    return slider;
}

void OptionsDialogBase::buildImagePage() {
    tab_2 = new QWidget(imageTab);
    tab_2->setObjectName("tab_2");
    auto* page = new QVBoxLayout(tab_2);
    GroupBox7 = new QGroupBox("Image Settings", tab_2);
    GroupBox7->setObjectName("GroupBox7");
    auto* rows = new QVBoxLayout(GroupBox7);

    // The argument order must match the parameters: the three labels have the same type, so the
    // compiler does not notice a swap.
    brightnessSlider = buildPictureRow(rows, "Brightness", "", Layout3, Layout3Layout, TextLabel1_3, Layout2,
                                       TextLabel2_3, TextLabel3_2);
    brightnessSlider->setObjectName("brightnessSlider");
    contrastSlider = buildPictureRow(rows, "Contrast", "_2", Layout3_2, Layout3_2Layout, TextLabel1_3_2, Layout2_2,
                                     TextLabel2_3_2, TextLabel3_2_2);
    contrastSlider->setObjectName("contrastSlider");
    saturationSlider = buildPictureRow(rows, "Saturation", "_3", Layout3_3, Layout3_3Layout, TextLabel1_3_3,
                                       Layout2_3, TextLabel2_3_3, TextLabel3_2_3);
    saturationSlider->setObjectName("saturationSlider");

    defaultImageSettingsButton = new QPushButton("Reset to default", GroupBox7);
    defaultImageSettingsButton->setObjectName("defaultImageSettingsButton");
    // Push buttons in a QDialog are auto-default, so with the focus here Enter would reset the
    // picture; with this off, it goes to the Close button.
    defaultImageSettingsButton->setAutoDefault(false);
    // The alignment keeps the button at its own size at the right instead of stretching it over
    // the row.
    rows->addWidget(defaultImageSettingsButton, 0, Qt::AlignRight);
    page->addWidget(GroupBox7);

    imageTab->addTab(tab_2, "Image Settings");
}

void OptionsDialogBase::buildGeneralPage() {
    tab_3 = new QWidget(imageTab);
    tab_3->setObjectName("tab_3");
    auto* page = new QVBoxLayout(tab_3);

    GroupBox3 = new QGroupBox("Product Updates", tab_3);
    GroupBox3->setObjectName("GroupBox3");
    auto* updates = new QVBoxLayout(GroupBox3);
    versionCheckEnabledCheckBox = makeCheckBox(GroupBox3, "versionCheckEnabledCheckBox",
                                               "Check for new application versions at startup");
    updates->addWidget(versionCheckEnabledCheckBox);
    page->addWidget(GroupBox3);

    GroupBox3_2 = new QGroupBox("Startup", tab_3);
    GroupBox3_2->setObjectName("GroupBox3_2");
    auto* startup = new QVBoxLayout(GroupBox3_2);
    startupRow = new QWidget(GroupBox3_2);
    startupRow->setObjectName("Layout3");
    Layout3_4 = new QHBoxLayout(startupRow);
    Layout3_4->setObjectName("Layout3_4");
    Layout3_4->setContentsMargins(0, 0, 0, 0);
    Layout3_4->setSpacing(6);
    TextLabel1_2 = makeLabel(startupRow, "TextLabel1_2", "Open file in");
    modeComboBox = new QComboBox(startupRow);
    modeComboBox->setObjectName("modeComboBox");
    // The list stays empty here; the subclass adds the modes, and their order gives the index it
    // reads.
    modeComboBox->setEditable(false);
    TextLabel2_2 = makeLabel(startupRow, "TextLabel2_2", "mode when double-clicking or dragging a file");
    // The row is wider than the fixed window: the end of the sentence wraps.
    TextLabel2_2->setWordWrap(true);
    Layout3_4->addWidget(TextLabel1_2);
    Layout3_4->addWidget(modeComboBox);
    // Only this label has a stretch factor, so it takes the width the other two leave and wraps as
    // little as possible.
    Layout3_4->addWidget(TextLabel2_2, 1);
    startup->addWidget(startupRow);
    splashScreenCheckBox = makeCheckBox(GroupBox3_2, "splashScreenCheckBox",
                                        "Display splash screen when the Zemb Player starts");
    startup->addWidget(splashScreenCheckBox);
    page->addWidget(GroupBox3_2);
    // Takes the height left over, so the two groups stay together at the top.
    page->addStretch();

    imageTab->addTab(tab_3, "General");
}

// The slots are virtual, so a connection made here runs the subclass's override once the base
// constructor is done. valueChanged fires only when the value differs from the one before, and the
// argument of clicked is dropped because the button slots take none.
void OptionsDialogBase::connectSlots() {
    connect(brightnessSlider, &QSlider::valueChanged, this, &OptionsDialogBase::brightnessSlider_valueChanged);
    connect(contrastSlider, &QSlider::valueChanged, this, &OptionsDialogBase::contrastSlider_valueChanged);
    connect(saturationSlider, &QSlider::valueChanged, this, &OptionsDialogBase::saturationSlider_valueChanged);
    connect(qualitySlider, &QSlider::valueChanged, this, &OptionsDialogBase::qualitySlider_valueChanged);
    connect(closeButton, &QPushButton::clicked, this, &OptionsDialogBase::closeButton_clicked);
    connect(defaultImageSettingsButton, &QPushButton::clicked, this,
            &OptionsDialogBase::defaultImageSettingsButton_clicked);
}

// Runs when no subclass overrides the slot; the same holds for the placeholders below. The slider
// still moves, but nothing acts on its new value.
void OptionsDialogBase::brightnessSlider_valueChanged(int) {
    warnNotImplemented("OptionsDialogBase::brightnessSlider_valueChanged(int)");
}

void OptionsDialogBase::contrastSlider_valueChanged(int) {
    warnNotImplemented("OptionsDialogBase::contrastSlider_valueChanged(int)");
}

void OptionsDialogBase::saturationSlider_valueChanged(int) {
    warnNotImplemented("OptionsDialogBase::saturationSlider_valueChanged(int)");
}

void OptionsDialogBase::qualitySlider_valueChanged(int) {
    warnNotImplemented("OptionsDialogBase::qualitySlider_valueChanged(int)");
}

void OptionsDialogBase::closeButton_clicked() { warnNotImplemented("OptionsDialogBase::closeButton_clicked()"); }

void OptionsDialogBase::defaultImageSettingsButton_clicked() {
    warnNotImplemented("OptionsDialogBase::defaultImageSettingsButton_clicked()");
}
