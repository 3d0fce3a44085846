#pragma once

#include <QColor>
#include <QObject>
#include <QtQml/qqmlregistration.h>

// The light theme of the application: colour roles, shapes and density. C++ code reads the values from
// `AppTheme::light()`; QML reads the same values through the `AppTheme` singleton.
struct AppThemeData {
  // Colour roles.
  QColor primary;          // dark navy
  QColor onPrimary;
  QColor secondary;        // brand accent (coral)
  QColor onSecondary;
  QColor error;
  QColor onError;
  QColor surface;
  QColor onSurface;
  QColor background;
  QColor onBackground;
  QColor pageBackground;
  QColor appBarBackground;
  QColor appBarForeground;
  QColor divider;
  QColor navBarBackground;
  QColor navBarIndicator;
  QColor filledButtonBackground;
  QColor filledButtonForeground;
  QColor cardBackground;

  // Shapes and density (logical units).
  int cardRadius;
  int cardElevation;
  int buttonRadius;
  int buttonMinSize;
  int buttonLabelWeight;  // CSS-style weight, 700 = bold
  int appBarElevation;
  int appBarTitleSize;
  int appBarTitleWeight;
  qreal dividerThickness;
  int dividerSpace;
  int listTilePaddingH;
  int listTilePaddingV;
  int listTileMinVerticalPadding;
  int themeAnimationMs;
};

class AppTheme : public QObject {
  Q_OBJECT
  QML_ELEMENT
  QML_SINGLETON

  Q_PROPERTY(QColor primary READ primary CONSTANT)
  Q_PROPERTY(QColor onPrimary READ onPrimary CONSTANT)
  Q_PROPERTY(QColor secondary READ secondary CONSTANT)
  Q_PROPERTY(QColor onSecondary READ onSecondary CONSTANT)
  Q_PROPERTY(QColor error READ error CONSTANT)
  Q_PROPERTY(QColor onError READ onError CONSTANT)
  Q_PROPERTY(QColor surface READ surface CONSTANT)
  Q_PROPERTY(QColor onSurface READ onSurface CONSTANT)
  Q_PROPERTY(QColor background READ background CONSTANT)
  Q_PROPERTY(QColor onBackground READ onBackground CONSTANT)
  Q_PROPERTY(QColor pageBackground READ pageBackground CONSTANT)
  Q_PROPERTY(QColor appBarBackground READ appBarBackground CONSTANT)
  Q_PROPERTY(QColor appBarForeground READ appBarForeground CONSTANT)
  Q_PROPERTY(QColor divider READ divider CONSTANT)
  Q_PROPERTY(QColor navBarBackground READ navBarBackground CONSTANT)
  Q_PROPERTY(QColor navBarIndicator READ navBarIndicator CONSTANT)
  Q_PROPERTY(QColor filledButtonBackground READ filledButtonBackground CONSTANT)
  Q_PROPERTY(QColor filledButtonForeground READ filledButtonForeground CONSTANT)
  Q_PROPERTY(QColor cardBackground READ cardBackground CONSTANT)
  Q_PROPERTY(int cardRadius READ cardRadius CONSTANT)
  Q_PROPERTY(int cardElevation READ cardElevation CONSTANT)
  Q_PROPERTY(int buttonRadius READ buttonRadius CONSTANT)
  Q_PROPERTY(int buttonMinSize READ buttonMinSize CONSTANT)
  Q_PROPERTY(int buttonLabelWeight READ buttonLabelWeight CONSTANT)
  Q_PROPERTY(int appBarElevation READ appBarElevation CONSTANT)
  Q_PROPERTY(int appBarTitleSize READ appBarTitleSize CONSTANT)
  Q_PROPERTY(int appBarTitleWeight READ appBarTitleWeight CONSTANT)
  Q_PROPERTY(qreal dividerThickness READ dividerThickness CONSTANT)
  Q_PROPERTY(int dividerSpace READ dividerSpace CONSTANT)
  Q_PROPERTY(int listTilePaddingH READ listTilePaddingH CONSTANT)
  Q_PROPERTY(int listTilePaddingV READ listTilePaddingV CONSTANT)
  Q_PROPERTY(int listTileMinVerticalPadding READ listTileMinVerticalPadding CONSTANT)
  Q_PROPERTY(int themeAnimationMs READ themeAnimationMs CONSTANT)

 public:
  using QObject::QObject;

  static const AppThemeData& light();

  QColor primary() const { return light().primary; }
  QColor onPrimary() const { return light().onPrimary; }
  QColor secondary() const { return light().secondary; }
  QColor onSecondary() const { return light().onSecondary; }
  QColor error() const { return light().error; }
  QColor onError() const { return light().onError; }
  QColor surface() const { return light().surface; }
  QColor onSurface() const { return light().onSurface; }
  QColor background() const { return light().background; }
  QColor onBackground() const { return light().onBackground; }
  QColor pageBackground() const { return light().pageBackground; }
  QColor appBarBackground() const { return light().appBarBackground; }
  QColor appBarForeground() const { return light().appBarForeground; }
  QColor divider() const { return light().divider; }
  QColor navBarBackground() const { return light().navBarBackground; }
  QColor navBarIndicator() const { return light().navBarIndicator; }
  QColor filledButtonBackground() const { return light().filledButtonBackground; }
  QColor filledButtonForeground() const { return light().filledButtonForeground; }
  QColor cardBackground() const { return light().cardBackground; }
  int cardRadius() const { return light().cardRadius; }
  int cardElevation() const { return light().cardElevation; }
  int buttonRadius() const { return light().buttonRadius; }
  int buttonMinSize() const { return light().buttonMinSize; }
  int buttonLabelWeight() const { return light().buttonLabelWeight; }
  int appBarElevation() const { return light().appBarElevation; }
  int appBarTitleSize() const { return light().appBarTitleSize; }
  int appBarTitleWeight() const { return light().appBarTitleWeight; }
  qreal dividerThickness() const { return light().dividerThickness; }
  int dividerSpace() const { return light().dividerSpace; }
  int listTilePaddingH() const { return light().listTilePaddingH; }
  int listTilePaddingV() const { return light().listTilePaddingV; }
  int listTileMinVerticalPadding() const { return light().listTileMinVerticalPadding; }
  int themeAnimationMs() const { return light().themeAnimationMs; }
};
