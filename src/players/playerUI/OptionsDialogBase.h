#ifndef ZEMB_PLAYERS_PLAYERUI_OPTIONSDIALOGBASE_H
#define ZEMB_PLAYERS_PLAYERUI_OPTIONSDIALOGBASE_H

#include <QDialog>

class QCheckBox;
class QComboBox;
class QGroupBox;
class QHBoxLayout;
class QLabel;
class QPushButton;
class QSlider;
class QTabWidget;
class QVBoxLayout;
class QWidget;

// The options form: playback quality and options, the picture settings and
// the general settings on three tabs, with a Close button. The widget tree
// owns the widgets; the slots are placeholders that the behaviour subclass
// overrides.
class OptionsDialogBase : public QDialog {
    Q_OBJECT

public:
    explicit OptionsDialogBase(QWidget* parent = nullptr, const char* name = nullptr, bool modal = false,
                               Qt::WindowFlags flags = {});

    QPushButton* closeButton;
    QTabWidget* imageTab;

    QWidget* tab;
    QGroupBox* GroupBox2;
    QLabel* TextLabel1;
    QSlider* qualitySlider;
    QLabel* TextLabel2;
    QLabel* TextLabel3;
    QLabel* TextLabel4;
    QLabel* TextLabel5;
    QGroupBox* GroupBox8;
    QCheckBox* alwaysOnTopCheckbox;
    QCheckBox* disableScreenSaverCheckbox;

    QWidget* tab_2;
    QGroupBox* GroupBox7;
    QWidget* Layout3;
    QVBoxLayout* Layout3Layout;
    QLabel* TextLabel1_3;
    QHBoxLayout* Layout2;
    QLabel* TextLabel2_3;
    QSlider* brightnessSlider;
    QLabel* TextLabel3_2;
    QWidget* Layout3_2;
    QVBoxLayout* Layout3_2Layout;
    QLabel* TextLabel1_3_2;
    QHBoxLayout* Layout2_2;
    QLabel* TextLabel2_3_2;
    QSlider* contrastSlider;
    QLabel* TextLabel3_2_2;
    QWidget* Layout3_3;
    QVBoxLayout* Layout3_3Layout;
    QLabel* TextLabel1_3_3;
    QHBoxLayout* Layout2_3;
    QLabel* TextLabel2_3_3;
    QSlider* saturationSlider;
    QLabel* TextLabel3_2_3;
    QPushButton* defaultImageSettingsButton;

    QWidget* tab_3;
    QGroupBox* GroupBox3;
    QCheckBox* versionCheckEnabledCheckBox;
    QGroupBox* GroupBox3_2;
    QWidget* startupRow;  // object name "Layout3", as the row of the form's first page
    QHBoxLayout* Layout3_4;
    QLabel* TextLabel1_2;
    QComboBox* modeComboBox;
    QLabel* TextLabel2_2;
    QCheckBox* splashScreenCheckBox;

public slots:
    virtual void brightnessSlider_valueChanged(int value);
    virtual void contrastSlider_valueChanged(int value);
    virtual void saturationSlider_valueChanged(int value);
    virtual void qualitySlider_valueChanged(int value);
    virtual void closeButton_clicked();
    virtual void defaultImageSettingsButton_clicked();

private:
    void buildPlaybackPage();
    void buildImagePage();
    void buildGeneralPage();
    // One picture row: a bold name over "Min", the slider and "Max".
    QSlider* buildPictureRow(QVBoxLayout* rows, const char* text, const char* suffix, QWidget*& container,
                             QVBoxLayout*& containerLayout, QLabel*& nameLabel, QHBoxLayout*& sliderLayout,
                             QLabel*& minLabel, QLabel*& maxLabel);
    void connectSlots();
};

#endif
