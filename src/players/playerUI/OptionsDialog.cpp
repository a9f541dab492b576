/*
 * Gives the options form its behaviour: start values, and setters and getters that use the check
 * boxes and the mode list themselves as storage. The four sliders take a longer path: a move runs
 * a slot, which records the value, writes it into the linked ViewInfo and sends that object as an
 * event. Without a ViewInfo the value is only recorded. The slider setters and the reset button go
 * through the same slots.
 */
#include "players/playerUI/OptionsDialog.h"

#include <QCheckBox>
#include <QComboBox>
#include <QSlider>

#include "players/control/PlayerEventId.h"
#include "players/media/ViewInfo.h"
#include "players/playerUI/DialogSupport.h"

namespace {

const int32_t defaultQuality = 4;

}  // namespace

OptionsDialog::OptionsDialog(QWidget* parent, const char* name, bool modal, Qt::WindowFlags flags)
    : OptionsDialogBase(parent, name, modal, flags) {
    // The list index is the start-up mode number that setStartUpMode and getStartUpMode work with,
    // so the order of these items must stay as it is.
    modeComboBox->addItems({"Normal", "Compact", "Fullscreen"});
    // The base constructor has already connected the sliders, so this reaches the slot of this
    // class; viewInfo_ is still null, so nothing is sent.
    setQuality(defaultQuality);
    setBrightness(0);
    setContrast(0);
    setSaturation(0);
    versionCheckEnabledCheckBox->setChecked(true);
    splashScreenCheckBox->setChecked(true);
}

// A setter moves the slider; the slider reports a real change through its
// slot, which stores the value and sends it. Reading the slider back keeps
// the stored value inside the slider's range.
void OptionsDialog::setQuality(int32_t quality) {
    // With 9 the slider stops at 6, the slot stores 6, and the read-back gives 6 again; an
    // unchanged position emits no signal.
    qualitySlider->setValue(quality);
    quality_ = qualitySlider->value();
}

void OptionsDialog::setBrightness(int32_t brightness) {
    brightnessSlider->setValue(brightness);
    brightness_ = brightnessSlider->value();
}

void OptionsDialog::setContrast(int32_t contrast) {
    contrastSlider->setValue(contrast);
    contrast_ = contrastSlider->value();
}

void OptionsDialog::setSaturation(int32_t saturation) {
    saturationSlider->setValue(saturation);
    saturation_ = saturationSlider->value();
}

void OptionsDialog::setDoNotNotifyNewVersion(bool doNotNotify) {
    versionCheckEnabledCheckBox->setChecked(!doNotNotify);
}

bool OptionsDialog::getDoNotNotifyNewVersion() const { return !versionCheckEnabledCheckBox->isChecked(); }

void OptionsDialog::setStartUpMode(int32_t mode) {
    if (mode >= 0 && mode < modeComboBox->count()) modeComboBox->setCurrentIndex(mode);
}

int32_t OptionsDialog::getStartUpMode() const { return modeComboBox->currentIndex(); }

void OptionsDialog::setSplashScreenFlag(bool show) { splashScreenCheckBox->setChecked(show); }

bool OptionsDialog::getSplashScreenFlag() const { return splashScreenCheckBox->isChecked(); }

void OptionsDialog::setAlwaysOnTop(bool onTop) { alwaysOnTopCheckbox->setChecked(onTop); }

bool OptionsDialog::getAlwaysOnTop() const { return alwaysOnTopCheckbox->isChecked(); }

void OptionsDialog::setDisableScreenSaver(bool disable) { disableScreenSaverCheckbox->setChecked(disable); }

bool OptionsDialog::getDisableScreenSaver() const { return disableScreenSaverCheckbox->isChecked(); }

void OptionsDialog::sendViewInfo() {
    if (viewInfo_ == nullptr) return;
    fireDialogEvent(this, eventSupport_, VIEW_TO_CONTROL_VIEW_INFO, viewInfo_->toText(), "OptionsDialog");
}

void OptionsDialog::qualitySlider_valueChanged(int value) {
    // Stored before the null check, so getQuality stays right while no view info is linked.
    quality_ = value;
    if (viewInfo_ == nullptr) return;
    viewInfo_->setQuality(value);
    sendViewInfo();
}

void OptionsDialog::brightnessSlider_valueChanged(int value) {
    brightness_ = value;
    if (viewInfo_ == nullptr) return;
    viewInfo_->setBrightness(value);
    sendViewInfo();
}

void OptionsDialog::contrastSlider_valueChanged(int value) {
    contrast_ = value;
    if (viewInfo_ == nullptr) return;
    viewInfo_->setContrast(value);
    sendViewInfo();
}

void OptionsDialog::saturationSlider_valueChanged(int value) {
    saturation_ = value;
    if (viewInfo_ == nullptr) return;
    viewInfo_->setSaturation(value);
    sendViewInfo();
}

void OptionsDialog::closeButton_clicked() { accept(); }

void OptionsDialog::defaultImageSettingsButton_clicked() {
    // Each slider that moves sends its own event: from brightness 20, contrast 0 and saturation
    // -5, two are sent. Quality is left alone.
    setBrightness(0);
    setContrast(0);
    setSaturation(0);
}
