#pragma once

#include "scripting/components/Content.h"

namespace orvo
{
namespace ScriptingApi
{

/** Puts "addButton", "addKnob", "addLabel" and "addComboBox" on the Content's script object;
    the Content's constructor calls it where these stand in its method table.
*/
void registerValueComponentAddMethods (Content& content);

} // namespace ScriptingApi
} // namespace orvo
