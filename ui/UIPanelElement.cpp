#include "ui/UIPanelElement.h"

#include "script/ScriptArray.h"
#include "ui/UIPanel.h"

// Element holders read from structs are not built yet: the panel keeps an empty element list.
void FlexpanelElement_Read(UIPanel* panel, FlexNode*, ScriptArray*) { panel->elements.clear(); }
