# Writes the reference forward passes of the neural-network tests: run with Debian's numpy
# (/usr/bin/python3 make_neural_fixtures.py) from this folder. Every forward pass is written out
# here from the layer formulas, in float32, independently of the C++ code.
import json
import numpy as np

f32 = np.float32
rng = np.random.default_rng(71)

def rnd(*shape, scale=0.5):
    return (rng.standard_normal(shape) * scale).astype(f32)

def sigmoid(x):
    return (f32(1) / (f32(1) + np.exp(-x))).astype(f32)

def activation(name, x):
    if name == "tanh": return np.tanh(x)
    if name == "relu": return np.maximum(x, f32(0))
    if name == "sigmoid": return sigmoid(x)
    if name == "softmax":
        e = np.exp(x - x.max()); return (e / e.sum()).astype(f32)
    if name == "elu": return np.where(x > 0, x, np.exp(x) - f32(1)).astype(f32)
    return x

def tolist(a):
    return np.asarray(a, dtype=f32).astype(float).tolist()

cases = []

def add_case(name, in_size, layers, step, frames=6):
    model = {"in_shape": [None, None, in_size], "layers": [l for l, _ in layers]}
    inputs = rnd(frames, in_size, scale=1.0)
    states = [s() if s else None for _, s in layers]
    outputs = []
    for x in inputs:
        outputs.append(step(x, states))
    cases.append({"name": name, "model": model, "inputs": tolist(inputs), "outputs": tolist(np.array(outputs))})

# dense with an activation behind it, then a plain dense layer
W1, b1, W2, b2 = rnd(3, 4), rnd(4), rnd(4, 2), rnd(2)
add_case("dense", 3,
         [({"type": "dense", "shape": [None, 4], "activation": "tanh", "weights": [tolist(W1), tolist(b1)]}, None),
          ({"type": "dense", "shape": [None, 2], "activation": "", "weights": [tolist(W2), tolist(b2)]}, None)],
         lambda x, s: (np.tanh(x @ W1 + b1) @ W2 + b2).astype(f32))

for act in ["relu", "sigmoid", "softmax", "elu", "tanh"]:
    W, b = rnd(4, 5, scale=1.0), rnd(5)
    add_case("activation-" + act, 4,
             [({"type": "time-distributed-dense", "shape": [None, 5], "weights": [tolist(W), tolist(b)]}, None),
              ({"type": "activation", "shape": [None, 5], "activation": act, "weights": []}, None)],
             lambda x, s, W=W, b=b, act=act: activation(act, (x @ W + b).astype(f32)))

def conv1d_case(name, cin, cout, k, d, groups):
    kernel = rnd(k, cin // groups, cout)
    bias = rnd(cout)
    hist = []
    def step(x, s):
        hist.append(x)
        out = bias.copy()
        for o in range(cout):
            g = o // (cout // groups)
            for kk in range(k):
                back = (k - 1 - kk) * d
                t = len(hist) - 1 - back
                if t < 0: continue
                xi = hist[t][g * (cin // groups):(g + 1) * (cin // groups)]
                out[o] += f32(np.dot(xi, kernel[kk, :, o]))
        return out
    layer = {"type": "conv1d", "shape": [None, None, cout], "kernel_size": [k], "dilation": [d], "groups": groups,
             "weights": [tolist(kernel), tolist(bias)]}
    add_case(name, cin, [(layer, None)], step, frames=8)

conv1d_case("conv1d", 2, 3, 3, 2, 1)
conv1d_case("conv1d-groups", 4, 2, 2, 1, 2)

def conv2d_case(name, fin, ffeat, fout, kt, kf, d, stride, padding):
    kernel = rnd(kt, kf, fin, fout)
    bias = rnd(fout)
    if padding == "valid":
        fo_n, pad = (ffeat - kf) // stride + 1, 0
    else:
        fo_n = (ffeat + stride - 1) // stride
        pad = max((fo_n - 1) * stride + kf - ffeat, 0) // 2
    hist = []
    def step(x, s):
        hist.append(x.reshape(ffeat, fin))
        out = np.zeros((fo_n, fout), dtype=f32)
        for fo in range(fo_n):
            for co in range(fout):
                acc = bias[co]
                for a in range(kt):
                    t = len(hist) - 1 - (kt - 1 - a) * d
                    if t < 0: continue
                    for b in range(kf):
                        feat = fo * stride + b - pad
                        if feat < 0 or feat >= ffeat: continue
                        acc = f32(acc + f32(np.dot(hist[t][feat], kernel[a, b, :, co])))
                out[fo, co] = acc
        return out.reshape(-1)
    layer = {"type": "conv2d", "shape": [None, None, fo_n, fout], "kernel_size_time": kt, "kernel_size_feature": kf,
             "dilation": d, "strides": stride, "num_filters_in": fin, "num_features_in": ffeat,
             "num_filters_out": fout, "padding": padding, "weights": [tolist(kernel), tolist(bias)]}
    add_case(name, fin * ffeat, [(layer, None)], step, frames=5)

conv2d_case("conv2d-valid", 2, 5, 3, 2, 3, 1, 1, "valid")
conv2d_case("conv2d-same", 1, 6, 2, 3, 3, 2, 2, "same")

def gru_case():
    n, m = 2, 3
    W, U, B = rnd(n, 3 * m), rnd(m, 3 * m), rnd(2, 3 * m)
    h = [np.zeros(m, dtype=f32)]
    def step(x, s):
        xp, hp = x @ W + B[0], h[0] @ U + B[1]
        z = sigmoid(xp[:m] + hp[:m]); r = sigmoid(xp[m:2*m] + hp[m:2*m])
        c = np.tanh(xp[2*m:] + r * hp[2*m:])
        h[0] = (z * h[0] + (1 - z) * c).astype(f32)
        return h[0]
    add_case("gru", n, [({"type": "gru", "shape": [None, None, m], "weights": [tolist(W), tolist(U), tolist(B)]}, None)], step)

def lstm_case():
    n, m = 2, 3
    W, U, B = rnd(n, 4 * m), rnd(m, 4 * m), rnd(4 * m)
    st = [np.zeros(m, dtype=f32), np.zeros(m, dtype=f32)]
    def step(x, s):
        a = x @ W + st[0] @ U + B
        i, f, g, o = sigmoid(a[:m]), sigmoid(a[m:2*m]), np.tanh(a[2*m:3*m]), sigmoid(a[3*m:])
        st[1] = (f * st[1] + i * g).astype(f32)
        st[0] = (o * np.tanh(st[1])).astype(f32)
        return st[0]
    add_case("lstm", n, [({"type": "lstm", "shape": [None, None, m], "weights": [tolist(W), tolist(U), tolist(B)]}, None)], step)

gru_case()
lstm_case()

alpha = rnd(3)
add_case("prelu", 3, [({"type": "prelu", "shape": [None, 3], "weights": [[tolist(alpha)]]}, None)],
         lambda x, s: np.where(x >= 0, x, alpha * x).astype(f32))

g, be, mu, var = rnd(3), rnd(3), rnd(3), (np.abs(rnd(3)) + f32(0.2)).astype(f32)
add_case("batchnorm", 3, [({"type": "batchnorm", "shape": [None, 3], "epsilon": 0.001,
                             "weights": [tolist(g), tolist(be), tolist(mu), tolist(var)]}, None)],
         lambda x, s: ((x - mu) * (g / np.sqrt(var + f32(0.001))) + be).astype(f32))

g2, be2, mu2, var2 = rnd(2), rnd(2), rnd(2), (np.abs(rnd(2)) + f32(0.2)).astype(f32)
add_case("batchnorm2d", 6, [({"type": "batchnorm2d", "shape": [None, None, 3, 2], "epsilon": 0.01,
                               "num_features_in": 3, "num_filters_in": 2,
                               "weights": [tolist(g2), tolist(be2), tolist(mu2), tolist(var2)]}, None)],
         lambda x, s: ((x.reshape(3, 2) - mu2) * (g2 / np.sqrt(var2 + f32(0.01))) + be2).reshape(-1).astype(f32))

# A layer-list network as PyTorch would describe it: Linear 1 -> 8, Tanh, Linear 8 -> 1.
Wa, ba, Wb, bb = rnd(8, 1, scale=1.0), rnd(8), rnd(1, 8), rnd(1)
xs = rnd(16, 1, scale=1.0)
dynamic = {"weights": {"net.0.weight": tolist(Wa), "net.0.bias": tolist(ba), "net.2.weight": tolist(Wb), "net.2.bias": tolist(bb)},
           "inputs": tolist(xs), "outputs": tolist(np.array([(np.tanh(Wa @ x + ba) @ Wb.T + bb) for x in xs]))}

with open("tensorflow_layers.json", "w") as f:
    json.dump({"cases": cases, "dynamic": dynamic}, f, separators=(",", ":"))

# The WaveNet amp model, with the weights w[i] = ((i * 7919) % 2001 - 1000) / 10000 that the
# test makes itself, on the input x[t] = 0.5 sin(0.05 t).
C_FT = f32(0.18342824)

def fast_tanh(x):
    a = ((x * x) * C_FT + f32(1)) * x
    s = a * a + f32(1)
    r0 = (f32(1) / np.sqrt(s)).astype(f32)
    r = ((s * r0) * r0 - f32(3)) * (f32(-0.5) * r0)
    return (r * a).astype(f32)

w = ((np.arange(13802, dtype=np.int64) * 7919) % 2001 - 1000).astype(f32) / f32(10000)
pos = [0]
def take(n):
    v = w[pos[0]:pos[0] + n]; pos[0] += n; return v

def load_array(C, N, head, head_bias):
    arr = {"in": take(C * N).reshape(C, N), "layers": []}
    for k in range(10):
        conv = take(C * C * 3).reshape(C, C, 3)   # [o][i][stored tap]: oldest first
        layer = {"d": 2 ** k, "conv": conv, "cb": take(C), "mix": take(C), "pw": take(C * C).reshape(C, C), "pb": take(C)}
        arr["layers"].append(layer)
    arr["head"] = take(head * C).reshape(head, C)
    arr["hb"] = take(1) if head_bias else np.zeros(head, dtype=f32)
    return arr

A1, A2 = load_array(16, 1, 8, False), load_array(8, 16, 1, True)
head_scale = take(1)[0]
assert pos[0] == 13802

def run_array(arr, xin, cond, hist, t, head_acc):
    h = (arr["in"] @ xin).astype(f32)
    for li, L in enumerate(arr["layers"]):
        hist[li].append(h)
        taps = []
        for s in range(3):                 # stored tap s multiplies the input (2 - s) * d back
            back = (2 - s) * L["d"]
            taps.append(hist[li][t - back] if t - back >= 0 else np.zeros_like(h))
        z = L["cb"].copy()
        for s in range(3):
            z = (z + L["conv"][:, :, s] @ taps[s]).astype(f32)
        z = (z + cond * L["mix"]).astype(f32)
        a = fast_tanh(z)
        head_acc = (head_acc + a).astype(f32)
        h = (h + (L["pw"] @ a + L["pb"])).astype(f32)
    return h, head_acc

def wavenet(inputs):
    hist1 = [[] for _ in range(10)]; hist2 = [[] for _ in range(10)]
    out = []
    for t, x in enumerate(inputs):
        x = f32(x)
        h1, acc1 = run_array(A1, np.array([x], dtype=f32), x, hist1, t, np.zeros(16, dtype=f32))
        head1 = (A1["head"] @ acc1).astype(f32)
        h2, acc2 = run_array(A2, h1, x, hist2, t, head1)
        out.append(f32((A2["head"] @ acc2)[0] + A2["hb"][0]) * head_scale)
    return np.array(out, dtype=f32)

n_fresh = 2600
inputs = (f32(0.5) * np.sin(f32(0.05) * np.arange(n_fresh, dtype=f32))).astype(f32)
fresh = wavenet(inputs)
step = 13
with open("wavenet_reference.json", "w") as f:
    json.dump({"numSamples": n_fresh, "every": step, "outputs": tolist(fresh[::step])}, f, separators=(",", ":"))
