#!/usr/bin/python3
"""Trains the Master's three nets on the rows written by tamrik-selfplay and writes them as TNN1
model files (feature schema 1), every layer in the input-major layout that skips zero inputs.

Usage: tools/train/train_models.py ROWS_DIR OUT_DIR [--epochs N] [--seed S]
Reads world.rows, hand.rows and play.rows from ROWS_DIR; writes world.bin, hand.bin and play.bin.

The shipped models in assets/models/ were made with
  tamrik-selfplay --matches 12000 --seed 1 --out ROWS_DIR
  tools/train/train_models.py ROWS_DIR assets/models --epochs 4
(PyTorch from Debian's python3-torch; training on several CPU threads is not bit-reproducible).

  world net 197 -> 64 -> 32 -> 3: output 0 regresses the round's cost in marks for the viewing seat,
      divided by 4 (the search multiplies it back); outputs 1 and 2 are unused and kept at zero.
  hand net 120 -> 64 -> 7: outputs 1-6 are the logits of the soloist's outcome bucket; output 0 is
      unused and kept at zero.
  play net 241 -> 64 -> 27: outputs 0-23 score the cards, trained to pick the card the rule-based
      player chose among the legal ones; outputs 24-26 are unused and kept at zero.
"""
import argparse
import os
import sys

import numpy as np
import torch

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from tnn1 import write_tnn1  # noqa: E402

PAIRS = 96


def read_rows(path, width, extra):
    """Dense inputs and the trailing fields of each row; extra: list of (name, numpy type)."""
    dtype = np.dtype([("index", np.uint8, PAIRS), ("value", "<f4", PAIRS)] + extra)
    rows = np.fromfile(path, dtype=dtype)
    dense = np.zeros((len(rows), width + 1), dtype=np.float32)  # column `width` soaks up index 255
    index = np.minimum(rows["index"].astype(np.int64), width)
    np.put_along_axis(dense, index, rows["value"], axis=1)
    return torch.from_numpy(dense[:, :width]), rows


def mlp(widths):
    layers = []
    for j in range(len(widths) - 1):
        layers.append(torch.nn.Linear(widths[j], widths[j + 1]))
        if j + 2 < len(widths):
            layers.append(torch.nn.ReLU())
    return torch.nn.Sequential(*layers)


def train(net, inputs, loss_of, epochs, batch, name):
    optimiser = torch.optim.Adam(net.parameters(), lr=1e-3)
    count = inputs.shape[0]
    held_out = max(1, count // 20)
    order = torch.randperm(count)
    test, fit = order[:held_out], order[held_out:]
    for epoch in range(epochs):
        net.train()
        shuffled = fit[torch.randperm(len(fit))]
        for start in range(0, len(shuffled), batch):
            picked = shuffled[start:start + batch]
            optimiser.zero_grad()
            loss = loss_of(net(inputs[picked]), picked)
            loss.backward()
            optimiser.step()
        net.eval()
        with torch.no_grad():
            print(f"{name} epoch {epoch + 1}: held-out loss {loss_of(net(inputs[test]), test).item():.4f}", flush=True)


def to_tnn1(net, used_outputs, total_outputs):
    """The trained layers, with the last one widened to `total_outputs` (unused outputs all zero)."""
    linears = [m for m in net if isinstance(m, torch.nn.Linear)]
    layers = []
    for j, linear in enumerate(linears):
        weight = linear.weight.detach().numpy().astype(np.float32)
        bias = linear.bias.detach().numpy().astype(np.float32)
        last = j + 1 == len(linears)
        if last:
            full_weight = np.zeros((total_outputs, weight.shape[1]), dtype=np.float32)
            full_bias = np.zeros(total_outputs, dtype=np.float32)
            full_weight[used_outputs] = weight
            full_bias[used_outputs] = bias
            weight, bias = full_weight, full_bias
        layers.append((weight, bias, not last, False, True))
    return write_tnn1(layers)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("rows")
    parser.add_argument("out")
    parser.add_argument("--epochs", type=int, default=6)
    parser.add_argument("--seed", type=int, default=1)
    args = parser.parse_args()
    torch.manual_seed(args.seed)
    os.makedirs(args.out, exist_ok=True)

    # World net: regression of the cost / 4.
    inputs, rows = read_rows(os.path.join(args.rows, "world.rows"), 197, [("target", "<f4")])
    target = torch.from_numpy(rows["target"].copy()).unsqueeze(1)
    world = mlp([197, 64, 32, 1])
    train(world, inputs, lambda out, k: torch.nn.functional.mse_loss(out, target[k]), args.epochs, 256, "world")
    with open(os.path.join(args.out, "world.bin"), "wb") as f:
        f.write(to_tnn1(world, [0], 3))

    # Hand net: the outcome bucket, outputs 1-6.
    inputs, rows = read_rows(os.path.join(args.rows, "hand.rows"), 120, [("bucket", "<i4")])
    bucket = torch.from_numpy(rows["bucket"].astype(np.int64))
    hand = mlp([120, 64, 6])
    train(hand, inputs, lambda out, k: torch.nn.functional.cross_entropy(out, bucket[k]), args.epochs * 2, 256, "hand")
    with open(os.path.join(args.out, "hand.bin"), "wb") as f:
        f.write(to_tnn1(hand, [1, 2, 3, 4, 5, 6], 7))

    # Play net: the chosen card among the legal ones.
    inputs, rows = read_rows(os.path.join(args.rows, "play.rows"), 241, [("card", "<i4"), ("legal", "<u4")])
    card = torch.from_numpy(rows["card"].astype(np.int64))
    legal_bits = rows["legal"].astype(np.int64)
    legal = torch.from_numpy(((legal_bits[:, None] >> np.arange(24)[None, :]) & 1).astype(bool))
    play = mlp([241, 64, 24])

    def play_loss(out, k):
        return torch.nn.functional.cross_entropy(out.masked_fill(~legal[k], -1e9), card[k])

    train(play, inputs, play_loss, args.epochs, 256, "play")
    with open(os.path.join(args.out, "play.bin"), "wb") as f:
        f.write(to_tnn1(play, list(range(24)), 27))


if __name__ == "__main__":
    main()
