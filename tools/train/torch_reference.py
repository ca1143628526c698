#!/usr/bin/python3
"""Builds a few small random nets in PyTorch, writes them as TNN1 model files, and records inputs
with PyTorch's outputs, so that the C++ forward pass can be checked against an outside reference.

Usage: tools/train/torch_reference.py [OUTPUT_DIR]   (default players/nn/testdata)
Writes <case>.bin for each case and reference.json listing the cases with inputs and outputs.
"""
import json
import os
import sys

import torch

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from tnn1 import write_tnn1  # noqa: E402


class Block(torch.nn.Module):
    """One layer as the model format has it: dense, optional residual, then relu or nothing."""

    def __init__(self, inputs, outputs, relu, residual, input_major):
        super().__init__()
        self.linear = torch.nn.Linear(inputs, outputs)
        self.relu = relu
        self.residual = residual
        self.input_major = input_major

    def forward(self, x):
        y = self.linear(x)
        if self.residual:
            y = y + x
        return torch.relu(y) if self.relu else y


# (name, [(inputs, outputs, relu, residual, input_major), ...])
CASES = [
    ("mixed", [(20, 16, True, False, True), (16, 16, True, True, False), (16, 5, False, False, False)]),
    ("output_major", [(12, 8, True, False, False), (8, 3, False, False, False)]),
    ("input_major", [(30, 10, True, False, True), (10, 10, False, True, True), (10, 4, False, False, True)]),
]


def sample_inputs(width, generator):
    """A dense vector, a one-hot-like sparse vector, a vector of zeros and a mixed one."""
    dense = torch.randn(width, generator=generator)
    sparse = torch.zeros(width)
    sparse[torch.randperm(width, generator=generator)[: max(1, width // 5)]] = 1.0
    zeros = torch.zeros(width)
    mixed = torch.randn(width, generator=generator) * (torch.rand(width, generator=generator) < 0.5)
    return [dense, sparse, zeros, mixed]


def main():
    out_dir = sys.argv[1] if len(sys.argv) > 1 else "players/nn/testdata"
    os.makedirs(out_dir, exist_ok=True)
    generator = torch.Generator().manual_seed(20240611)
    torch.manual_seed(20240611)
    reference = {"cases": []}
    for name, shape in CASES:
        blocks = [Block(*layer) for layer in shape]
        net = torch.nn.Sequential(*blocks)
        layers = [(b.linear.weight.detach().numpy(), b.linear.bias.detach().numpy(),
                   b.relu, b.residual, b.input_major) for b in blocks]
        file_name = name + ".bin"
        with open(os.path.join(out_dir, file_name), "wb") as f:
            f.write(write_tnn1(layers))
        inputs = sample_inputs(shape[0][0], generator)
        with torch.no_grad():
            outputs = [net(x) for x in inputs]
        reference["cases"].append({
            "file": file_name,
            "inputs": [[float(v) for v in x.tolist()] for x in inputs],
            "outputs": [[float(v) for v in y.tolist()] for y in outputs],
        })
    with open(os.path.join(out_dir, "reference.json"), "w") as f:
        json.dump(reference, f, indent=1)
        f.write("\n")


if __name__ == "__main__":
    main()
