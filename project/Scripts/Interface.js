// The instrument's interface: a painted background with the title, four knobs bound to the
// sound's attributes and offered to the host, and the factory presets.
Content.makeFrontInterface(600, 320);

const var Background = Content.addPanel("Background", 0, 0);
Background.setPosition(0, 0, 600, 320);
Background.set("saveInPreset", false);
Background.setPaintRoutine(function(g)
{
    g.fillAll(0xFF1E2430);
    g.setColour(0xFFE8A33D);
    g.fillRect([0, 0, 600, 48]);
    g.setColour(0xFF1E2430);
    g.drawText("Varno Pluck", [0, 0, 600, 48]);
    g.setColour(0xFF2C3444);
    g.fillRect([20, 68, 560, 96]);
});

// A knob that moves one attribute and is a host parameter; it writes its own name.
inline function addAttributeKnob(name, text, parameterName, x, processorId, parameterId, mode, min, max, middle, defaultValue)
{
    local knob = Content.addKnob(name, x, 92);
    knob.set("text", text);
    knob.set("mode", mode);
    knob.set("min", min);
    knob.set("max", max);
    knob.set("middlePosition", middle);
    knob.set("defaultValue", defaultValue);
    knob.set("processorId", processorId);
    knob.set("parameterId", parameterId);
    knob.set("isPluginParameter", true);
    knob.set("pluginParameterName", parameterName);
    knob.setValue(defaultValue);
    return knob;
}

const var Attack = addAttributeKnob("Attack", "Attack", "Attack", 36, "GainEnvelope", "Attack", "Time", 0, 1000, 100, 5);
const var Release = addAttributeKnob("Release", "Release", "Release", 172, "GainEnvelope", "Release", "Time", 10, 3000, 600, 600);
const var Cutoff = addAttributeKnob("Cutoff", "Cutoff", "Cutoff", 308, "Filter", "Frequency", "Frequency", 200, 20000, 2000, 8000);
const var Mix = addAttributeKnob("Mix", "Reverb", "Reverb Mix", 444, "Reverb", "KnbDryWet", "Linear", 0, 100, 50, 20);

function onNoteOn()
{
}

function onNoteOff()
{
}

function onController()
{
}

function onTimer()
{
}

function onControl(number, value)
{
}
