// A lighter touch: velocities rise along a curve, so that moderate playing reaches the loud
// layer of the samples.
const var curve = 0.7;

function onNoteOn()
{
    Message.setVelocity(Math.max(1, Math.round(127.0 * Math.pow(Message.getVelocity() / 127.0, curve))));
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
