#pragma once

#include <QtQml/qqmlregistration.h>
#include <QColor>
#include <QList>
#include <QObject>

// The light theme of the application: colour roles, shapes and density. C++ code reads the values from
// `AppTheme::light()`; QML reads the same values through the `AppTheme` singleton.
struct AppThemeData {
  // Colour roles.
  QColor primary;  // dark navy
  QColor onPrimary;
  QColor secondary;  // brand accent (coral)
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
  QColor textStrong;              // text and marks that must stand out most on a light surface
  QColor textBody;                // body text of dialogs, sheets and cards
  QColor textSubdued;             // secondary body text: notes, draft lines, plain icons
  QColor textSecondary;           // secondary text: subtitles, captions, values, section headers
  QColor textTertiary;            // tertiary text: hints under fields, counters, muted labels
  QColor textHint;                // placeholders, pending steps and the text of disabled controls
  QColor navInactive;             // the icons and labels of the navigation bar's unselected tabs
  QColor iconMuted;               // chevrons and disabled icon buttons
  QColor iconDisabled;            // disabled round buttons and steps not reached
  QColor outline;                 // borders of fields, outlined buttons and chips; the sheet's handle
  QColor outlineVariant;          // light borders, progress tracks and disabled fills
  QColor emptyStateOutline;       // the ring of an empty state's icon
  QColor emptyStateContent;       // an empty state's icon and message
  QColor surfacePressed;          // a tile or chip while pressed
  QColor surfaceHovered;          // a tile under the pointer
  QColor surfaceMuted;            // the soft fill behind a speaker's badge
  QColor surfaceTinted;           // boxes inside the summary card
  QColor surfaceIndigo;           // the summary card's assistant strip
  QColor chipDisabledBackground;  // a disabled chip
  QColor selectionFill;           // the fill of a chosen option
  QColor pageBackgroundCool;      // the live text page's background
  QColor shade;                   // card shadows and the overlay of a pressed tile
  QColor rowTint;                 // a list row under the pointer, pressed or with the keyboard's focus
  QColor cardOutline;             // the hairline around cards
  QColor panelOutline;            // the hairline around panels inside a card
  QColor fabShadow;               // the shadow of a floating button
  QColor scrim;                   // the dimming behind a sheet
  QColor scrimStrong;             // the dimming behind a blocking overlay
  QColor tooltipBackground;       // a tool tip's plate
  QColor snackBackground;         // a snack bar
  QColor snackErrorBackground;    // an error snack bar
  QColor snackAction;             // a snack bar's action
  QColor success;                 // done, succeeded, accepted
  QColor successBright;           // the mark of the model in use
  QColor successEmerald;          // a connected server's status dot
  QColor correct;                 // a right answer
  QColor correctContainer;        // the panel of a right answer
  QColor danger;                  // a wrong answer, a capture error
  QColor dangerContainer;         // the panel of a capture error
  QColor destructive;             // delete and reject actions
  QColor destructiveDisabled;     // a disabled delete action
  QColor destructiveBright;       // the icons of destructive rows
  QColor destructiveFill;         // the filled button of a destructive confirmation
  QColor record;                  // recording and stopping
  QColor recordResume;            // the microphone button while paused
  QColor warning;                 // a bookmark's mark, a status that needs attention
  QColor warningStrong;           // a capture warning, the bookmark button
  QColor warningContainer;        // the panel of a notice or warning
  QColor warningIcon;             // the icon on a notice panel
  QColor warningText;             // the text on a notice panel
  QColor trophy;                  // the trophy of a finished quiz
  QColor manualTag;               // the text of a tag the student added
  QColor manualTagContainer;      // a tag the student added
  QColor generatedTag;            // the text of a generated tag
  QColor generatedTagContainer;   // a generated tag
  QColor accentBlue;              // the live text page's accent
  QColor liveAccent;              // the live waveform and the newest live line
  QColor dueHighlight;            // a course with questions due
  QColor teal;                    // local files, the recent courses' icon
  QColor tealContainer;           // behind a local file's icon
  QColor readerSelection;         // selected text in the reader
  QColor indigo;                  // a material not kept on this device
  QColor indigoContainer;         // behind that material's icon
  QColor violet;                  // the icon of the Whisper server row
  QColor sky;                     // the icon of the Whisper model row
  QColor knowledgeAccent;         // the knowledge map's accent: accepted points, chosen lectures
  QColor knowledgeLeafContainer;  // an accepted point of the knowledge map
  QColor knowledgeCentreTop;      // the top of the map's centre card
  QColor knowledgeCentreBottom;   // the bottom of the map's centre card
  QColor insightText;             // the professor's insight
  QColor insightContainer;        // the insight's panel
  QColor insightOutline;          // the insight panel's border
  QColor secondaryContainer;      // a coral-tinted button
  QColor onSecondaryContainer;    // text on a coral-tinted button
  QColor secondaryOutline;        // the border of a selected lecture row
  QColor brainGlow;               // the glow of the assistant button
  QColor brainStart;              // the assistant button's gradient, start
  QColor brainEnd;                // the assistant button's gradient, end
  // The colours of a diagram's boxes, taken in turn.
  QList<QColor> diagramPalette;

  // Type scale (pixel sizes), smallest first.
  int labelSmall;      // badges, small counters
  int labelMedium;     // captions, tab labels, chips' small text
  int bodySmall;       // secondary lines, section headers, tool tips
  int bodyMedium;      // body text
  int bodyLarge;       // list titles, buttons, prominent body text
  int titleSmall;      // card titles
  int titleMedium;     // the app bar's title, dialog titles
  int titleLarge;      // sheet and dialog headings
  int headlineSmall;   // large figures
  int headlineMedium;  // page headlines
  int headlineLarge;   // prominent headlines
  int displaySmall;    // large numbers
  int displayMedium;   // the quiz result
  int displayLarge;    // the first tab's heading
  // The reader's text, in points.
  int readingPointSize;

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
  Q_PROPERTY(QColor textStrong READ textStrong CONSTANT)
  Q_PROPERTY(QColor textBody READ textBody CONSTANT)
  Q_PROPERTY(QColor textSubdued READ textSubdued CONSTANT)
  Q_PROPERTY(QColor textSecondary READ textSecondary CONSTANT)
  Q_PROPERTY(QColor textTertiary READ textTertiary CONSTANT)
  Q_PROPERTY(QColor textHint READ textHint CONSTANT)
  Q_PROPERTY(QColor navInactive READ navInactive CONSTANT)
  Q_PROPERTY(QColor iconMuted READ iconMuted CONSTANT)
  Q_PROPERTY(QColor iconDisabled READ iconDisabled CONSTANT)
  Q_PROPERTY(QColor outline READ outline CONSTANT)
  Q_PROPERTY(QColor outlineVariant READ outlineVariant CONSTANT)
  Q_PROPERTY(QColor emptyStateOutline READ emptyStateOutline CONSTANT)
  Q_PROPERTY(QColor emptyStateContent READ emptyStateContent CONSTANT)
  Q_PROPERTY(QColor surfacePressed READ surfacePressed CONSTANT)
  Q_PROPERTY(QColor surfaceHovered READ surfaceHovered CONSTANT)
  Q_PROPERTY(QColor surfaceMuted READ surfaceMuted CONSTANT)
  Q_PROPERTY(QColor surfaceTinted READ surfaceTinted CONSTANT)
  Q_PROPERTY(QColor surfaceIndigo READ surfaceIndigo CONSTANT)
  Q_PROPERTY(QColor chipDisabledBackground READ chipDisabledBackground CONSTANT)
  Q_PROPERTY(QColor selectionFill READ selectionFill CONSTANT)
  Q_PROPERTY(QColor pageBackgroundCool READ pageBackgroundCool CONSTANT)
  Q_PROPERTY(QColor shade READ shade CONSTANT)
  Q_PROPERTY(QColor rowTint READ rowTint CONSTANT)
  Q_PROPERTY(QColor cardOutline READ cardOutline CONSTANT)
  Q_PROPERTY(QColor panelOutline READ panelOutline CONSTANT)
  Q_PROPERTY(QColor fabShadow READ fabShadow CONSTANT)
  Q_PROPERTY(QColor scrim READ scrim CONSTANT)
  Q_PROPERTY(QColor scrimStrong READ scrimStrong CONSTANT)
  Q_PROPERTY(QColor tooltipBackground READ tooltipBackground CONSTANT)
  Q_PROPERTY(QColor snackBackground READ snackBackground CONSTANT)
  Q_PROPERTY(QColor snackErrorBackground READ snackErrorBackground CONSTANT)
  Q_PROPERTY(QColor snackAction READ snackAction CONSTANT)
  Q_PROPERTY(QColor success READ success CONSTANT)
  Q_PROPERTY(QColor successBright READ successBright CONSTANT)
  Q_PROPERTY(QColor successEmerald READ successEmerald CONSTANT)
  Q_PROPERTY(QColor correct READ correct CONSTANT)
  Q_PROPERTY(QColor correctContainer READ correctContainer CONSTANT)
  Q_PROPERTY(QColor danger READ danger CONSTANT)
  Q_PROPERTY(QColor dangerContainer READ dangerContainer CONSTANT)
  Q_PROPERTY(QColor destructive READ destructive CONSTANT)
  Q_PROPERTY(QColor destructiveDisabled READ destructiveDisabled CONSTANT)
  Q_PROPERTY(QColor destructiveBright READ destructiveBright CONSTANT)
  Q_PROPERTY(QColor destructiveFill READ destructiveFill CONSTANT)
  Q_PROPERTY(QColor record READ record CONSTANT)
  Q_PROPERTY(QColor recordResume READ recordResume CONSTANT)
  Q_PROPERTY(QColor warning READ warning CONSTANT)
  Q_PROPERTY(QColor warningStrong READ warningStrong CONSTANT)
  Q_PROPERTY(QColor warningContainer READ warningContainer CONSTANT)
  Q_PROPERTY(QColor warningIcon READ warningIcon CONSTANT)
  Q_PROPERTY(QColor warningText READ warningText CONSTANT)
  Q_PROPERTY(QColor trophy READ trophy CONSTANT)
  Q_PROPERTY(QColor manualTag READ manualTag CONSTANT)
  Q_PROPERTY(QColor manualTagContainer READ manualTagContainer CONSTANT)
  Q_PROPERTY(QColor generatedTag READ generatedTag CONSTANT)
  Q_PROPERTY(QColor generatedTagContainer READ generatedTagContainer CONSTANT)
  Q_PROPERTY(QColor accentBlue READ accentBlue CONSTANT)
  Q_PROPERTY(QColor liveAccent READ liveAccent CONSTANT)
  Q_PROPERTY(QColor dueHighlight READ dueHighlight CONSTANT)
  Q_PROPERTY(QColor teal READ teal CONSTANT)
  Q_PROPERTY(QColor tealContainer READ tealContainer CONSTANT)
  Q_PROPERTY(QColor readerSelection READ readerSelection CONSTANT)
  Q_PROPERTY(QColor indigo READ indigo CONSTANT)
  Q_PROPERTY(QColor indigoContainer READ indigoContainer CONSTANT)
  Q_PROPERTY(QColor violet READ violet CONSTANT)
  Q_PROPERTY(QColor sky READ sky CONSTANT)
  Q_PROPERTY(QColor knowledgeAccent READ knowledgeAccent CONSTANT)
  Q_PROPERTY(QColor knowledgeLeafContainer READ knowledgeLeafContainer CONSTANT)
  Q_PROPERTY(QColor knowledgeCentreTop READ knowledgeCentreTop CONSTANT)
  Q_PROPERTY(QColor knowledgeCentreBottom READ knowledgeCentreBottom CONSTANT)
  Q_PROPERTY(QColor insightText READ insightText CONSTANT)
  Q_PROPERTY(QColor insightContainer READ insightContainer CONSTANT)
  Q_PROPERTY(QColor insightOutline READ insightOutline CONSTANT)
  Q_PROPERTY(QColor secondaryContainer READ secondaryContainer CONSTANT)
  Q_PROPERTY(QColor onSecondaryContainer READ onSecondaryContainer CONSTANT)
  Q_PROPERTY(QColor secondaryOutline READ secondaryOutline CONSTANT)
  Q_PROPERTY(QColor brainGlow READ brainGlow CONSTANT)
  Q_PROPERTY(QColor brainStart READ brainStart CONSTANT)
  Q_PROPERTY(QColor brainEnd READ brainEnd CONSTANT)
  Q_PROPERTY(QList<QColor> diagramPalette READ diagramPalette CONSTANT)
  Q_PROPERTY(int labelSmall READ labelSmall CONSTANT)
  Q_PROPERTY(int labelMedium READ labelMedium CONSTANT)
  Q_PROPERTY(int bodySmall READ bodySmall CONSTANT)
  Q_PROPERTY(int bodyMedium READ bodyMedium CONSTANT)
  Q_PROPERTY(int bodyLarge READ bodyLarge CONSTANT)
  Q_PROPERTY(int titleSmall READ titleSmall CONSTANT)
  Q_PROPERTY(int titleMedium READ titleMedium CONSTANT)
  Q_PROPERTY(int titleLarge READ titleLarge CONSTANT)
  Q_PROPERTY(int headlineSmall READ headlineSmall CONSTANT)
  Q_PROPERTY(int headlineMedium READ headlineMedium CONSTANT)
  Q_PROPERTY(int headlineLarge READ headlineLarge CONSTANT)
  Q_PROPERTY(int displaySmall READ displaySmall CONSTANT)
  Q_PROPERTY(int displayMedium READ displayMedium CONSTANT)
  Q_PROPERTY(int displayLarge READ displayLarge CONSTANT)
  Q_PROPERTY(int readingPointSize READ readingPointSize CONSTANT)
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
  QColor textStrong() const { return light().textStrong; }
  QColor textBody() const { return light().textBody; }
  QColor textSubdued() const { return light().textSubdued; }
  QColor textSecondary() const { return light().textSecondary; }
  QColor textTertiary() const { return light().textTertiary; }
  QColor textHint() const { return light().textHint; }
  QColor navInactive() const { return light().navInactive; }
  QColor iconMuted() const { return light().iconMuted; }
  QColor iconDisabled() const { return light().iconDisabled; }
  QColor outline() const { return light().outline; }
  QColor outlineVariant() const { return light().outlineVariant; }
  QColor emptyStateOutline() const { return light().emptyStateOutline; }
  QColor emptyStateContent() const { return light().emptyStateContent; }
  QColor surfacePressed() const { return light().surfacePressed; }
  QColor surfaceHovered() const { return light().surfaceHovered; }
  QColor surfaceMuted() const { return light().surfaceMuted; }
  QColor surfaceTinted() const { return light().surfaceTinted; }
  QColor surfaceIndigo() const { return light().surfaceIndigo; }
  QColor chipDisabledBackground() const { return light().chipDisabledBackground; }
  QColor selectionFill() const { return light().selectionFill; }
  QColor pageBackgroundCool() const { return light().pageBackgroundCool; }
  QColor shade() const { return light().shade; }
  QColor rowTint() const { return light().rowTint; }
  QColor cardOutline() const { return light().cardOutline; }
  QColor panelOutline() const { return light().panelOutline; }
  QColor fabShadow() const { return light().fabShadow; }
  QColor scrim() const { return light().scrim; }
  QColor scrimStrong() const { return light().scrimStrong; }
  QColor tooltipBackground() const { return light().tooltipBackground; }
  QColor snackBackground() const { return light().snackBackground; }
  QColor snackErrorBackground() const { return light().snackErrorBackground; }
  QColor snackAction() const { return light().snackAction; }
  QColor success() const { return light().success; }
  QColor successBright() const { return light().successBright; }
  QColor successEmerald() const { return light().successEmerald; }
  QColor correct() const { return light().correct; }
  QColor correctContainer() const { return light().correctContainer; }
  QColor danger() const { return light().danger; }
  QColor dangerContainer() const { return light().dangerContainer; }
  QColor destructive() const { return light().destructive; }
  QColor destructiveDisabled() const { return light().destructiveDisabled; }
  QColor destructiveBright() const { return light().destructiveBright; }
  QColor destructiveFill() const { return light().destructiveFill; }
  QColor record() const { return light().record; }
  QColor recordResume() const { return light().recordResume; }
  QColor warning() const { return light().warning; }
  QColor warningStrong() const { return light().warningStrong; }
  QColor warningContainer() const { return light().warningContainer; }
  QColor warningIcon() const { return light().warningIcon; }
  QColor warningText() const { return light().warningText; }
  QColor trophy() const { return light().trophy; }
  QColor manualTag() const { return light().manualTag; }
  QColor manualTagContainer() const { return light().manualTagContainer; }
  QColor generatedTag() const { return light().generatedTag; }
  QColor generatedTagContainer() const { return light().generatedTagContainer; }
  QColor accentBlue() const { return light().accentBlue; }
  QColor liveAccent() const { return light().liveAccent; }
  QColor dueHighlight() const { return light().dueHighlight; }
  QColor teal() const { return light().teal; }
  QColor tealContainer() const { return light().tealContainer; }
  QColor readerSelection() const { return light().readerSelection; }
  QColor indigo() const { return light().indigo; }
  QColor indigoContainer() const { return light().indigoContainer; }
  QColor violet() const { return light().violet; }
  QColor sky() const { return light().sky; }
  QColor knowledgeAccent() const { return light().knowledgeAccent; }
  QColor knowledgeLeafContainer() const { return light().knowledgeLeafContainer; }
  QColor knowledgeCentreTop() const { return light().knowledgeCentreTop; }
  QColor knowledgeCentreBottom() const { return light().knowledgeCentreBottom; }
  QColor insightText() const { return light().insightText; }
  QColor insightContainer() const { return light().insightContainer; }
  QColor insightOutline() const { return light().insightOutline; }
  QColor secondaryContainer() const { return light().secondaryContainer; }
  QColor onSecondaryContainer() const { return light().onSecondaryContainer; }
  QColor secondaryOutline() const { return light().secondaryOutline; }
  QColor brainGlow() const { return light().brainGlow; }
  QColor brainStart() const { return light().brainStart; }
  QColor brainEnd() const { return light().brainEnd; }
  QList<QColor> diagramPalette() const { return light().diagramPalette; }
  int labelSmall() const { return light().labelSmall; }
  int labelMedium() const { return light().labelMedium; }
  int bodySmall() const { return light().bodySmall; }
  int bodyMedium() const { return light().bodyMedium; }
  int bodyLarge() const { return light().bodyLarge; }
  int titleSmall() const { return light().titleSmall; }
  int titleMedium() const { return light().titleMedium; }
  int titleLarge() const { return light().titleLarge; }
  int headlineSmall() const { return light().headlineSmall; }
  int headlineMedium() const { return light().headlineMedium; }
  int headlineLarge() const { return light().headlineLarge; }
  int displaySmall() const { return light().displaySmall; }
  int displayMedium() const { return light().displayMedium; }
  int displayLarge() const { return light().displayLarge; }
  int readingPointSize() const { return light().readingPointSize; }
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
